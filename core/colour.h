// The colour of text in a rich edit.
#pragma once

#include <cstdint>

// 0x00BBGGRR, as the platform's COLORREF.
using Rgb = std::uint32_t;
inline constexpr Rgb rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
