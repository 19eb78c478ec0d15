/*
 * Builds the view in one forward pass, each line's hex first and then its text.
 */
#include "serial/hex_view.h"

#include <algorithm>

namespace {

char shown_as_text(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

}  // namespace

int hex_view(const unsigned char* data, int n, char* out)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    char* p = out;
    if (n <= 0) *p++ = '\n';
    for (int line = 0; line < n; line += hex_view_bytes_per_line) {
        const int count = std::min(hex_view_bytes_per_line, n - line);
        for (int i = 0; i < count; ++i) {
            *p++ = digits[data[line + i] >> 4];
            *p++ = digits[data[line + i] & 0x0F];
            *p++ = ' ';
        }
        // A last line of 5 bytes gets 3 * 27 + 1 = 82 blanks after its 15 hex characters, so its
        // text starts at offset 97, as on a full line.
        p = std::fill_n(p, 3 * (hex_view_bytes_per_line - count) + 1, ' ');
        for (int i = 0; i < count; ++i) *p++ = shown_as_text(data[line + i]);
        *p++ = '\n';
    }
    *p = '\0';
    // The terminating zero is not counted.
    return static_cast<int>(p - out);
}
