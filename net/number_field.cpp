/*
 * Converts between control text and integers through fixed buffers on the stack.
 */
#include "net/number_field.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {
// Field texts are read with this limit.
constexpr int field_text_size = 256;
}  // namespace

int number_field(Window& window, int id)
{
    char text[field_text_size] = {};
    window.get_text(id, text, sizeof text);
    long long value = std::strtoll(text, nullptr, 10);
    // Clamped before the cast: 3000000000 becomes 2147483647, not a negative number.
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

void show_count(Window& window, int id, unsigned count)
{
    // The largest 32-bit count, 4294967295, needs eleven bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%u", count);
    window.set_text(id, text);
}
