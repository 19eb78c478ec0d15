#include "serial/hex_text.h"

int __hex_to_digit(int) { return -1; }
int __atohex(signed char) { return -1; }
int __hexstr_to_unit(const char*, uint32_t*) { return -1; }
int __strtohexarray(unsigned char*, int, const char*) { return -1; }
uint16_t GetCrc16(const unsigned char*, uint16_t) { return 0; }
