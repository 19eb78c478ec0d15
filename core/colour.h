// The colour of text in a rich edit or a log view.
#pragma once

#include <cstdint>

// The foreground in the low 32 bits, 0x00BBGGRR as the platform's COLORREF;
// above them what a module's terminal colour codes add to a run of its
// console: a background (bits 32 to 55, shown when its flag is set,
// otherwise the view's own background) and bold. rgb() gives a foreground
// only, the colour of every view but the log view.
using Rgb = std::uint64_t;
inline constexpr Rgb rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

inline constexpr Rgb background_flag = Rgb{1} << 56;
inline constexpr Rgb bold_flag = Rgb{1} << 57;

// The 0x00BBGGRR foreground of a colour.
inline constexpr Rgb foreground_of(Rgb colour) { return colour & 0xFFFFFF; }
inline constexpr bool has_background(Rgb colour) { return (colour & background_flag) != 0; }
// The 0x00BBGGRR background, meaningful with has_background.
inline constexpr Rgb background_of(Rgb colour) { return (colour >> 32) & 0xFFFFFF; }
inline constexpr bool is_bold(Rgb colour) { return (colour & bold_flag) != 0; }
// The colour with this background (a 0x00BBGGRR value).
inline constexpr Rgb on_background(Rgb colour, Rgb background)
{
    return (colour & ~(Rgb{0xFFFFFF} << 32)) | (foreground_of(background) << 32) | background_flag;
}
