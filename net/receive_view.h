// The receive area 40115 of the network panel: every received chunk is shown
// there as text or as hex, and the area's head is trimmed to keep it short.
#pragma once

#include "core/window_ops.h"

// The largest chunk the receiver reads in one call.
inline constexpr int max_receive_chunk = 4092;
inline constexpr int hex_bytes_per_line = 32;
// Three characters per byte, a line feed per full line, the final line feed
// and the terminator: 12 405 bytes for the largest chunk.
inline constexpr int receive_hex_size =
    3 * max_receive_chunk + max_receive_chunk / hex_bytes_per_line + 2;

// Writes the hex text of n bytes (at most max_receive_chunk) into out, which
// holds receive_hex_size bytes: "%02X " per byte, a line feed after every
// 32nd byte and one after the last, zero-terminated. Returns its length.
int receive_hex_text(const unsigned char* data, int n, char* out);

// Shows n received bytes (1 ≤ n ≤ max_receive_chunk) at the end of the
// receive area: as hex when 40121 is ticked, else as text up to the first
// zero byte. A long area first loses characters from its front.
void show_received(Window& window, const unsigned char* data, int n);
