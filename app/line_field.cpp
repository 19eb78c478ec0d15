/*
 * Turns arbitrary bytes into a single token without spaces or equals signs, and back. Both
 * directions share is_escaped, so a byte that the writer would have escaped is refused when the
 * reader meets it bare.
 */
#include "app/line_field.h"

namespace {

bool is_escaped(unsigned char c)
{
    // Bytes from 0x80 up are not escaped, so UTF-8 text passes through as it is.
    return c <= ' ' || c == '%' || c == '=' || c == 0x7F;
}

}  // namespace

int upper_hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string escaped_field(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!is_escaped(c)) {
            out.push_back(ch);
            continue;
        }
        // The high half comes first: '=' is 0x3D and becomes "%3D". The unsigned c keeps both
        // indexes within 0 to 15.
        out += {'%', hex[c >> 4], hex[c & 0xF]};
    }
    return out;
}

std::optional<std::string> unescaped_field(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != '%') {
            if (is_escaped(c)) return std::nullopt;
            out.push_back(text[i]);
            continue;
        }
        // Both digits must be there: "%4" has size 2 and is refused at i = 0, "%41" has size 3 and
        // passes.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = upper_hex_digit(text[i + 1]), low = upper_hex_digit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}
