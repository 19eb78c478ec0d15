// Small helpers for the program's UTF-8 text.
#pragma once

#include <cstddef>
#include <string_view>

// Number of characters (code points) of well-formed UTF-8 text.
inline int utf8_length(std::string_view s)
{
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Byte offset of the start of character number chars (clamped to the end).
inline std::size_t utf8_offset(std::string_view s, int chars)
{
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == 0) return i;
            --chars;
        }
    }
    return s.size();
}

// Longest prefix of at most max_bytes that does not cut a character.
inline std::size_t utf8_prefix(std::string_view s, std::size_t max_bytes)
{
    if (s.size() <= max_bytes) return s.size();
    std::size_t n = max_bytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}
