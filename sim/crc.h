// Checksums of the module's protocols, written for the simulator alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qpsim {

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF (command packets).
uint16_t crc16_ccitt_false(const uint8_t* data, size_t size);
// CRC-16/XMODEM: polynomial 0x1021, initial 0 (XMODEM-1K blocks).
uint16_t crc16_xmodem(const uint8_t* data, size_t size);
// CRC-32 (IEEE 802.3, reflected), named in the boot banner for the image.
uint32_t crc32_ieee(const uint8_t* data, size_t size);

} // namespace qpsim
