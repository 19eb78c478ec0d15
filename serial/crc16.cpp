/*
 * Computes the CRC bit by bit, without a table, in eight shifts per byte.
 */
#include "serial/crc16.h"

std::uint16_t GetCrc16(const unsigned char* data, std::uint16_t length, std::uint16_t initial)
{
    // A previous result passed as initial continues the CRC over further data.
    std::uint16_t crc = initial;
    for (std::uint16_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            if (crc & 0x8000)
                crc = static_cast<std::uint16_t>((crc << 1) ^ 0x1021);
            else
                crc = static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}
