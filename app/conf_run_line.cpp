/*
 * Converts a RunLine to one line of text and back, so that a run and its front end can exchange
 * events over a pipe. Writing goes through line_of, which escapes each value; reading goes through
 * values_of, which splits at spaces and undoes the escapes. The field names and their order are
 * written out on both sides, so a change in run_line needs the same change in parse_run_line.
 */
#include "app/conf_run_line.h"

#include <charconv>
#include <vector>

#include "app/line_field.h"
#include "core/overloaded.h"

namespace {

// Takes a whole decimal int, minus sign allowed: "-4" gives -4, while "", "4x", "+4" and a value
// beyond int give nullopt. The end check is what refuses trailing characters.
std::optional<int> number(std::string_view text)
{
    int n = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::string line_of(std::string_view kind, std::initializer_list<std::pair<std::string_view, std::string>> fields)
{
    std::string line(kind);
    for (const auto& [key, value] : fields) {
        line += ' ';
        line += key;
        line += '=';
        // Escaping is what lets values_of split at plain spaces: a text "a b" must not look like
        // two fields.
        line += escaped_field(value);
    }
    return line;
}

// The values of a line's fields, which must be keys exactly, in order.
std::optional<std::vector<std::string>> values_of(std::string_view rest, std::initializer_list<std::string_view> keys)
{
    std::vector<std::string> values;
    for (std::string_view key : keys) {
        if (rest.empty() || rest.front() != ' ') return std::nullopt;
        rest.remove_prefix(1);
        const std::size_t end = rest.find(' ');
        const std::string_view field = rest.substr(0, end);
        // The size test comes first so that field[key.size()] stays in range. "text=" passes and
        // yields an empty value.
        if (field.size() <= key.size() || field.substr(0, key.size()) != key || field[key.size()] != '=')
            return std::nullopt;
        std::optional<std::string> value = unescaped_field(field.substr(key.size() + 1));
        if (!value) return std::nullopt;
        values.push_back(std::move(*value));
        rest.remove_prefix(field.size());
    }
    // Anything left after the last key, even a single space, refuses the line.
    if (!rest.empty()) return std::nullopt;
    return values;
}

}  // namespace

std::string run_line(const RunLine& line)
{
    std::string text = std::visit(
        Overloaded{
            [](const RunMac& m) { return line_of("mac", {{"address", m.address}}); },
            [](const RunOutput& o) { return line_of("output", {{"text", o.text}}); },
            [](const RunStatus& s) { return line_of("status", {{"text", s.text}}); },
            [](const RunEnd& e) {
                // The reason goes last, so a cut at max_run_line takes from it before it reaches
                // the fields ahead of it.
                return line_of("end", {{"status", std::to_string(e.status)},
                                       {"command", e.command},
                                       {"result", std::to_string(e.result)},
                                       {"module_error", e.module_error},
                                       {"reason", e.reason}});
            },
        },
        line);
    // A line too long loses the end of its last value, at a whole escape
    // and a whole character.
    if (text.size() > max_run_line) {
        text.resize(max_run_line);
        const std::size_t percent = text.rfind('%');
        // An escape is three bytes. With a limit of 4096, a '%' at index 4094 has lost its last
        // digit and is cut off; one at 4093 is whole and stays.
        if (percent != std::string::npos && percent + 3 > text.size()) text.resize(percent);
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        // The loop above removed the UTF-8 continuation bytes, so the lead byte they belonged to
        // must go too. A multi-byte character that ended exactly at the cut is dropped as well.
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    }
    return text;
}

std::optional<RunLine> parse_run_line(std::string_view line)
{
    if (line.size() > max_run_line) return std::nullopt;
    const std::size_t space = line.find(' ');
    const std::string_view kind = line.substr(0, space);
    // The rest keeps its leading space, because values_of expects one before each field. A kind
    // alone gives an empty rest and is refused there.
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space);
    if (kind == "mac") {
        if (auto v = values_of(rest, {"address"})) return RunMac{(*v)[0]};
    } else if (kind == "output") {
        if (auto v = values_of(rest, {"text"})) return RunOutput{(*v)[0]};
    } else if (kind == "status") {
        if (auto v = values_of(rest, {"text"})) return RunStatus{(*v)[0]};
    } else if (kind == "end") {
        auto v = values_of(rest, {"status", "command", "result", "module_error", "reason"});
        if (!v) return std::nullopt;
        // Indexes 0 and 2 are status and result in the key list above. The module error stays
        // text, since empty means none.
        std::optional<int> status = number((*v)[0]), result = number((*v)[2]);
        if (status && result) return RunEnd{*status, (*v)[1], *result, (*v)[3], (*v)[4]};
    }
    return std::nullopt;
}
