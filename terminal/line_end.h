// What ends a line the user sends: the command line's Enter and the quick
// commands each have their own, chosen in the window and kept in
// quellport.conf (section SEND).
#pragma once

#include <optional>
#include <string_view>

enum class LineEnd { none = 0, cr = 1, lf = 2, crlf = 3 };

inline std::string_view line_end_bytes(LineEnd end)
{
    switch (end) {
    case LineEnd::none: return "";
    case LineEnd::cr: return "\r";
    case LineEnd::lf: return "\n";
    case LineEnd::crlf: return "\r\n";
    }
    return "\r";
}

// The line end a stored number stands for; none for a number that is none.
inline std::optional<LineEnd> line_end_of(int stored)
{
    if (stored < 0 || stored > static_cast<int>(LineEnd::crlf)) return std::nullopt;
    return static_cast<LineEnd>(stored);
}
