// Hex text and the CRC-16 of the XMODEM blocks (the bootloader packets carry
// a CRC of their own, with another initial value).
#pragma once

#include <cstddef>
#include <cstdint>

int __hex_to_digit(int ch);
int __atohex(signed char ch);
int __hexstr_to_unit(const char* text, uint32_t* value);
// Converts the hex digit pairs of text into bytes in out, at most budget of
// them; 0 when the text fitted, -1 when the budget ran out.
int __strtohexarray(unsigned char* out, int budget, const char* text);
// The data that typed hex text stands for: the bytes __strtohexarray makes of
// text in budget steps, in out (budget bytes, cleared first), up to the first
// zero byte, since a pair 00 ends the data. Returns their count.
std::size_t hex_text_to_bytes(const char* text, int budget, unsigned char* out);
// CRC-16/XMODEM (polynomial 0x1021, initial 0): "123456789" gives 0x31C3.
uint16_t GetCrc16(const unsigned char* data, uint16_t length);
