/*
 * Computes the checksums bit by bit, without tables: both 16-bit sums share one loop that shifts
 * left and differ only in the start value, while the 32-bit sum shifts right.
 */
#include "sim/crc.h"

namespace qpsim {

namespace {

uint16_t crc16_1021(uint16_t crc, const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

} // namespace

uint16_t crc16_ccitt_false(const uint8_t* data, size_t size)
{
    return crc16_1021(0xFFFF, data, size);
}

uint16_t crc16_xmodem(const uint8_t* data, size_t size)
{
    return crc16_1021(0, data, size);
}

uint32_t crc32_ieee(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    // The final inversion; with size 0 it turns the untouched start value into 0.
    return ~crc;
}

} // namespace qpsim
