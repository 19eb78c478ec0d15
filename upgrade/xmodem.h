// The XMODEM-1K sender: 1024-byte blocks introduced by STX, each with a
// CRC-16 (high byte first), acknowledged one by one, ended by EOT. The
// bootloader port must be open at the download rate.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "serial/bootloader_port.h"
#include "upgrade/download_events.h"

inline constexpr int xmodem_block_size = 1024;
inline constexpr int xmodem_packet_size = xmodem_block_size + 5;
using XmodemPacket = std::array<std::uint8_t, xmodem_packet_size>;

// The packet of block number block (1 for the first) carrying count bytes
// of data, filled up with 0x00.
void xmodem_build_packet(XmodemPacket& packet, unsigned block, const std::uint8_t* data, int count);

// Whether the path names an .fls image: ".fls" anywhere, in any case.
bool is_fls_image(const char* path);

// Sends image, the first block right after one of the bootloader's prompts
// (or after a second without one), telling observer of each acknowledged
// block and each resend. fls: the image is an .fls image; tool_resets: the
// procedure resets the module by its lines afterwards (together they tell
// whether the module must be reset by hand). The outcome, phase send; the
// caller tells it.
Outcome xmodem_download(BootloaderPort& port, std::span<const std::uint8_t> image, bool fls, bool tool_resets,
                        DownloadObserver& observer);
