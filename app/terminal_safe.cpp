#include "app/terminal_safe.h"

#include <cstdio>
#include <utility>

#include "atconf/reply_fields.h"

std::string terminal_safe(std::string_view bytes, Backslash backslash)
{
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t n = shown_char_length(bytes);
        if (n == 1 && bytes.front() == '\\' && backslash == Backslash::doubled) {
            out += "\\\\";
        } else if (n > 0) {
            out.append(bytes.substr(0, n));
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(bytes.front()));
            out += hex;
            n = 1;
        }
        bytes.remove_prefix(n);
    }
    return out;
}

std::string module_line(std::string_view line)
{
    return "< " + terminal_safe(line);
}

std::vector<std::string> ModuleLines::feed(std::string_view bytes)
{
    std::vector<std::string> lines;
    for (char c : bytes) {
        if (c == '\n') {
            if (!pending_.empty()) lines.push_back(std::exchange(pending_, {}));
        } else if (c != '\r' && pending_.size() < max_line_) {
            pending_.push_back(c);
        }
    }
    return lines;
}

std::optional<std::string> ModuleLines::rest()
{
    if (pending_.empty()) return std::nullopt;
    return std::exchange(pending_, {});
}
