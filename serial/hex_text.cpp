#include "serial/hex_text.h"

#include <cstring>

int hex_digit_value(char ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

int hexstr_to_unit(const char* text, uint32_t* value)
{
    *value = 0;
    int length = 0;
    while (text[length] != '\0') {
        if (++length > 8) return -1;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        int digit = hex_digit_value(*p);
        if (digit < 0) return -1;
        *value = *value * 16 + static_cast<uint32_t>(digit);
    }
    return 0;
}

// Each step costs one unit of the budget, whether or not it yields a byte, so
// at most budget bytes are written. A digit followed by a non-digit is
// dropped together with it; a lone digit before the terminator is dropped
// and the terminator itself is never passed.
int strtohexarray(unsigned char* out, int budget, const char* text)
{
    const char* p = text;
    while (budget > 0 && *p != '\0') {
        --budget;
        int high = hex_digit_value(*p);
        if (high < 0) {
            ++p;
            continue;
        }
        if (p[1] == '\0') {
            ++p;
            break;
        }
        int low = hex_digit_value(p[1]);
        if (low >= 0) *out++ = static_cast<unsigned char>(high * 16 + low);
        p += 2;
    }
    return *p == '\0' ? 0 : -1;
}

std::size_t hex_text_to_bytes(const char* text, int budget, unsigned char* out)
{
    if (budget <= 0) return 0;
    const std::size_t room = static_cast<std::size_t>(budget);
    std::memset(out, 0, room);
    strtohexarray(out, budget, text);
    const void* zero = std::memchr(out, 0, room);
    return zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - out) : room;
}
