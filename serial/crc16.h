// The one CRC-16 of the tool: polynomial 0x1021, no reflection of input or
// output, no final XOR. The XMODEM blocks and the bootloader's command
// packets differ only in the initial value.
#pragma once

#include <cstdint>

// CRC-16/XMODEM, of the XMODEM blocks: "123456789" gives 0x31C3.
inline constexpr std::uint16_t crc16_xmodem = 0;
// CRC-16/CCITT-FALSE, of the bootloader's command packets: "123456789"
// gives 0x29B1.
inline constexpr std::uint16_t crc16_ccitt_false = 0xFFFF;

// The CRC of length bytes at data, starting from initial.
std::uint16_t GetCrc16(const unsigned char* data, std::uint16_t length, std::uint16_t initial);
