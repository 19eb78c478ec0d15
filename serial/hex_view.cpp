/*
 * Writes bytes as upper-case hex text, looking up each nibble in a digit table.
 */
#include "serial/hex_view.h"

int hex_view(const unsigned char* data, int n, char* out)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    char* p = out;
    for (int i = 0; i < n; ++i) {
        *p++ = digits[data[i] >> 4];
        *p++ = digits[data[i] & 0x0F];
        *p++ = ' ';
        if ((i + 1) % hex_view_bytes_per_line == 0) *p++ = '\n';
    }
    *p++ = '\n';
    *p = '\0';
    // The terminating zero is not counted: one byte gives 4.
    return static_cast<int>(p - out);
}
