// The XMODEM-1K sender: 1024-byte blocks introduced by STX, each with a
// CRC-16 (high byte first), acknowledged one by one, ended by EOT. The
// bootloader port must be open at the download rate.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/window_ops.h"

inline constexpr int xmodem_block_size = 1024;
inline constexpr int xmodem_packet_size = xmodem_block_size + 5;
using XmodemPacket = std::array<std::uint8_t, xmodem_packet_size>;

// The packet of block number block (1 for the first) carrying count bytes
// of data, filled up with 0x00.
void xmodem_build_packet(XmodemPacket& packet, unsigned block, const std::uint8_t* data, int count);

// Whether the path names an .fls image: ".fls" anywhere, in any case.
bool is_fls_image(const char* path);

// Results of xmodem_download.
inline constexpr int xmodem_sent = 0;       // every block and the EOT were acknowledged
inline constexpr int xmodem_failed = -111;  // failed or stopped; the reason is on the status line

// Sends image, the bytes read from path (the path only tells an .fls
// image), the first block right after one of the bootloader's prompts (or
// after a second without one). tool_resets: the procedure resets the module
// by its lines afterwards (selects the success text).
int xmodem_download(Window& window, const char* path, std::span<const std::uint8_t> image, int tool_resets);
