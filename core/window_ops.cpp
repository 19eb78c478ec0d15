/*
 * Copies a control's text, cut before a split character: "ab" plus a three-byte character, limit
 * 5, yields 2.
 */
#include "core/window_ops.h"

#include <cstring>

#include "core/utf8.h"

int Window::get_text(int id, char* out, int limit)
{
    if (limit < 1) return 0;
    const std::string s = text(id);
    const std::size_t n = utf8_prefix(s, static_cast<std::size_t>(limit - 1));
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}
