/*
 * Turns a catalogue entry and its arguments into the text of one language. conversion_at is the
 * single parser of formats: render reaches it through pieces_of, and conversions and arguments_fit
 * walk the format with it too, so they agree on what counts as a conversion. render works in two
 * passes, first splitting the text into pieces and then joining them, because the room for a
 * verbatim argument depends on the entry text that follows it.
 */
#include "core/message.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/utf8.h"

namespace {
constexpr std::size_t widest = 20;

// One conversion of a format at its '%'.
struct Conversion {
    std::size_t length = 0;  // 0: no conversion starts here
    bool zero_pad = false;
    std::size_t width = 0;
    char type = 0;  // '%', 'd', 'x', 'X', 's'
};

// Parses "%02X" as zero_pad, width 2, type 'X', length 4. A lone '%' at the end, an unknown type
// or a width above widest gives length 0, and the callers then treat the '%' as an ordinary
// character. The width is checked after each digit, so a long row of digits cannot overflow it.
Conversion conversion_at(std::string_view format, std::size_t at)
{
    Conversion c;
    std::size_t i = at + 1;
    if (i < format.size() && format[i] == '%') return {2, false, 0, '%'};
    if (i < format.size() && format[i] == '0') {
        c.zero_pad = true;
        ++i;
    }
    for (; i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])); ++i) {
        c.width = c.width * 10 + static_cast<std::size_t>(format[i] - '0');
        if (c.width > widest) return {};
    }
    if (i >= format.size() || std::string_view("dxXs").find(format[i]) == std::string_view::npos) return {};
    c.type = format[i];
    c.length = i + 1 - at;
    return c;
}

// The match is strict: a plain integer does not fit %x, which needs a Hex. number() relies on this
// check, since std::get throws on another type.
bool fits(const Conversion& c, const Argument& a)
{
    switch (c.type) {
    case 'd': return std::holds_alternative<long long>(a);
    case 'x':
    case 'X': return std::holds_alternative<Hex>(a);
    case 's': return std::holds_alternative<std::string>(a) || std::holds_alternative<Text>(a);
    }
    return false;
}

std::string number(const Conversion& c, const Argument& a)
{
    // Room for the longest results: 20 characters for the lowest long long with its sign, 16 for
    // hexadecimal.
    char digits[24];
    std::to_chars_result r = c.type == 'd' ? std::to_chars(digits, digits + sizeof digits, std::get<long long>(a))
                                           : std::to_chars(digits, digits + sizeof digits, std::get<Hex>(a).value, 16);
    std::string text(digits, r.ptr);
    if (c.type == 'X') std::transform(text.begin(), text.end(), text.begin(), [](char ch) { return std::toupper(ch); });
    if (text.size() >= c.width) return text;
    // Zeros go between the sign and the digits, spaces before the sign: -5 gives "-005" under %04d
    // and "  -5" under %4d.
    const bool negative = !text.empty() && text[0] == '-';
    const std::string pad(c.width - text.size(), c.zero_pad ? '0' : ' ');
    return c.zero_pad && negative ? "-" + pad + text.substr(1) : pad + text;
}

// A piece of the rendered text: the entry's own (kept whole) or a verbatim
// argument (cut to the room left).
struct Piece {
    std::string text;
    bool verbatim = false;
};

std::vector<Piece> pieces_of(const Message& m, Language language)
{
    const std::string_view format = m.text.in(language);
    // Starts with one empty piece so that add can look at pieces.back(). Neighbouring pieces of
    // the entry's own text are merged; each verbatim argument stays a piece of its own.
    std::vector<Piece> pieces(1);
    std::size_t next = 0;
    auto add = [&](std::string text, bool verbatim) {
        if (verbatim || pieces.back().verbatim) pieces.push_back({std::move(text), verbatim});
        else pieces.back().text += text;
    };
    for (std::size_t at = 0; at < format.size();) {
        const Conversion c = format[at] == '%' ? conversion_at(format, at) : Conversion{};
        if (c.length == 0) {
            add(std::string(1, format[at++]), false);
            continue;
        }
        const std::string_view written = format.substr(at, c.length);
        at += c.length;
        if (c.type == '%') {
            add("%", false);
            continue;
        }
        if (next >= m.arguments.size() || !fits(c, m.arguments[next])) {
            add(std::string(written), false);
            // The argument is used up even though it is not shown, so the conversions after it
            // still get their own.
            ++next;
            continue;
        }
        const Argument& a = m.arguments[next++];
        // Only strings are verbatim and may be cut; numbers and nested Texts count as the entry's
        // own. A nested Text goes in as it is, without a search for conversions.
        if (const auto* s = std::get_if<std::string>(&a)) add(*s, true);
        else if (const auto* t = std::get_if<Text>(&a)) add(std::string(t->in(language)), false);
        else add(number(c, a), false);
    }
    return pieces;
}
}  // namespace

std::string render(const Message& message, Language language)
{
    const std::vector<Piece> pieces = pieces_of(message, language);
    // own_after[i] is the size of the entry's own text from piece i to the end.
    std::vector<std::size_t> own_after(pieces.size() + 1, 0);
    for (std::size_t i = pieces.size(); i-- > 0;)
        own_after[i] = own_after[i + 1] + (pieces[i].verbatim ? 0 : pieces[i].text.size());
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].verbatim) {
            out += pieces[i].text;
            continue;
        }
        // Sets aside room for the own text still to come. With 20 bytes before an argument and 7
        // after it, the argument gets 1027 - 27 = 1000. Of several arguments the earlier ones take
        // room first. The comparison keeps the unsigned subtraction from wrapping.
        const std::size_t used = out.size() + own_after[i + 1];
        const std::size_t room = message_limit > used ? message_limit - used : 0;
        out.append(pieces[i].text, 0, utf8_prefix(pieces[i].text, room));
    }
    return out;
}

// The results are views into format and last only as long as its text; "%%" is left out.
std::vector<std::string_view> conversions(std::string_view format)
{
    std::vector<std::string_view> found;
    for (std::size_t at = 0; at < format.size();) {
        const Conversion c = format[at] == '%' ? conversion_at(format, at) : Conversion{};
        if (c.length == 0) {
            ++at;
            continue;
        }
        if (c.type != '%') found.push_back(format.substr(at, c.length));
        at += c.length;
    }
    return found;
}

// Arguments are taken in order in both languages, so entries that swap a %s and a %d cannot both
// fit. The count at the end catches arguments left over.
bool arguments_fit(const Message& message)
{
    for (Language language : {Language::zh, Language::en}) {
        const std::string_view format = message.text.in(language);
        std::size_t next = 0;
        for (std::size_t at = 0; at < format.size();) {
            const Conversion c = format[at] == '%' ? conversion_at(format, at) : Conversion{};
            if (c.length == 0) {
                ++at;
                continue;
            }
            at += c.length;
            if (c.type == '%') continue;
            if (next >= message.arguments.size() || !fits(c, message.arguments[next])) return false;
            ++next;
        }
        if (next != message.arguments.size()) return false;
    }
    return true;
}
