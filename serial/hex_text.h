// Hex text and the CRC-16 of the bootloader packets and XMODEM blocks.
#pragma once

#include <cstdint>

int __hex_to_digit(int ch);
int __atohex(signed char ch);
int __hexstr_to_unit(const char* text, uint32_t* value);
// Converts hex digit pairs of text into bytes in out (at most budget bytes);
// returns the byte count or a negative number on failure.
int __strtohexarray(unsigned char* out, int budget, const char* text);
// CRC-16/XMODEM (polynomial 0x1021, initial 0): "123456789" gives 0x31C3.
uint16_t GetCrc16(const unsigned char* data, uint16_t length);
