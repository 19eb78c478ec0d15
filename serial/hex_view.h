// The hex view of received bytes, one form for the console and the network
// panel: "%02X " per byte, a line feed after every 32nd byte of the chunk and
// one after the last, so that every chunk starts a line of its own.
#pragma once

#include <cstddef>

inline constexpr int hex_view_bytes_per_line = 32;

// Room for the hex view of n bytes with its terminating zero.
constexpr std::size_t hex_view_size(int n)
{
    return n <= 0 ? 2 : static_cast<std::size_t>(3 * n + n / hex_view_bytes_per_line + 2);
}

// Writes the hex view of n bytes into out (hex_view_size(n) bytes),
// zero-terminated; returns its length.
int hex_view(const unsigned char* data, int n, char* out);
