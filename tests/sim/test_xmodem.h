// XMODEM frames and bootloader packets as the tests send them, built here
// (with a CRC of their own) so that a fault in the simulator's checks
// cannot hide behind the same code.
#pragma once

#include <cstdint>
#include <string>

namespace simtest {

inline uint16_t test_crc16(uint16_t crc, const std::string& data)
{
    for (unsigned char c : data) {
        crc ^= static_cast<uint16_t>(c << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// One block: STX for 1024 data bytes, SOH for 128; data is padded with fill.
inline std::string xmodem_block(int number, std::string data, size_t size = 1024, char fill = 0)
{
    data.resize(size, fill);
    const uint16_t crc = test_crc16(0, data);
    std::string frame;
    frame.push_back(size == 1024 ? 0x02 : 0x01);
    frame.push_back(static_cast<char>(number & 0xFF));
    frame.push_back(static_cast<char>(0xFF - (number & 0xFF)));
    frame += data;
    frame.push_back(static_cast<char>(crc >> 8));
    frame.push_back(static_cast<char>(crc & 0xFF));
    return frame;
}

inline std::string hex_bytes(const char* hex)
{
    std::string out;
    unsigned value = 0;
    int digits = 0;
    for (const char* p = hex; *p; ++p) {
        const char c = *p;
        if (c == ' ')
            continue;
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (++digits == 2) {
            out.push_back(static_cast<char>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

// The command packets of the bootloader, byte for byte.
inline const std::string erase_secboot_packet = hex_bytes("21 06 00 C7 7C 3F 00 00 00");
inline const std::string erase_image_packet = hex_bytes("21 06 00 41 45 32 00 00 00");
inline const std::string erase_full_packet = hex_bytes("21 06 00 9F 6F 48 00 00 00");
inline const std::string mac_packet = hex_bytes("21 06 00 EA 2D 38 00 00 00");
inline const std::string rate_2000000_packet = hex_bytes("21 0A 00 EF 2A 31 00 00 00 80 84 1E 00");
inline const std::string rate_921600_packet = hex_bytes("21 0A 00 5D 50 31 00 00 00 00 10 0E 00");
inline const std::string rate_115200_packet = hex_bytes("21 0A 00 97 4B 31 00 00 00 00 C2 01 00");

constexpr int ack = 0x06;
constexpr int nak = 0x15;
constexpr char eot = 0x04;

} // namespace simtest
