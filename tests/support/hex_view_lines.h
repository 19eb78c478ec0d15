// The hex view of one chunk written out by hand, for the tests to compare:
// per 32 bytes "%02X " each, padded to 32 entries, a blank, the bytes as
// text ('.' for any byte that is no printable ASCII) and a line feed; no
// bytes, an empty line.
#pragma once

#include <cstdio>
#include <string>

inline std::string hex_view_lines(const std::string& bytes)
{
    if (bytes.empty()) return "\n";
    std::string out;
    for (std::size_t line = 0; line < bytes.size(); line += 32) {
        const std::string part = bytes.substr(line, 32);
        std::string hex, text;
        for (char c : part) {
            char entry[4];
            std::snprintf(entry, sizeof entry, "%02X ", static_cast<unsigned char>(c));
            hex += entry;
            text += c >= 0x20 && c < 0x7F ? c : '.';
        }
        out += hex + std::string(3 * 32 - hex.size() + 1, ' ') + text + "\n";
    }
    return out;
}
