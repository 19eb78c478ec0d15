// The hex view of received bytes, one form for the console and the network
// panel: a line for every 32 bytes of a chunk, "%02X " per byte, padded to
// a full line, a blank, then the bytes as text ('.' for a byte that is no
// printable ASCII), so that every chunk starts a line of its own.
#pragma once

#include <cstddef>

inline constexpr int hex_view_bytes_per_line = 32;

// Room for the hex view of n bytes with its terminating zero: a line holds
// the padded hex, the blank, a character for each of its bytes and the line
// feed; no bytes show as an empty line.
constexpr std::size_t hex_view_size(int n)
{
    if (n <= 0) return 2;
    const int lines = (n + hex_view_bytes_per_line - 1) / hex_view_bytes_per_line;
    return static_cast<std::size_t>(lines * (3 * hex_view_bytes_per_line + 2) + n + 1);
}

// Writes the hex view of n bytes into out (hex_view_size(n) bytes),
// zero-terminated; returns its length.
int hex_view(const unsigned char* data, int n, char* out);
