// Images damaged on purpose, made from a sound one: one bit turned at a
// place, or the end cut off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> with_bit_flipped(std::vector<std::uint8_t> bytes, std::size_t at)
{
    bytes[at] ^= 0x01;
    return bytes;
}

inline std::vector<std::uint8_t> cut_short(std::vector<std::uint8_t> bytes, std::size_t by)
{
    bytes.resize(bytes.size() - by);
    return bytes;
}
