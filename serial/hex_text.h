// Hex text: the digits of typed commands, channel masks and the MAC reply.
#pragma once

#include <cstddef>
#include <cstdint>

// The value 0-15 of a hex digit, either case; -1 for every other byte.
int hex_digit_value(char ch);
int hexstr_to_unit(const char* text, uint32_t* value);
// Converts the hex digit pairs of text into bytes in out, at most budget of
// them; 0 when the text fitted, -1 when the budget ran out.
int strtohexarray(unsigned char* out, int budget, const char* text);
// The data that typed hex text stands for: the bytes strtohexarray makes of
// text in budget steps, in out (budget bytes, cleared first), up to the first
// zero byte, since a pair 00 ends the data. Returns their count.
std::size_t hex_text_to_bytes(const char* text, int budget, unsigned char* out);
