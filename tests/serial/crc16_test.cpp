/*
 * Checks GetCrc16 against known results for two starting values, then checks that a block followed
 * by its own CRC gives 0. The caller passes the starting value, which is all that separates the
 * two CRC variants here.
 */
#include "serial/crc16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

TEST(Crc16, Table)
{
    struct Case {
        Bytes data;
        uint16_t initial;
        uint16_t crc;
    };
    const std::string check = "123456789";
    // The digits 1 to 9 are the customary check input for CRCs. Empty data gives back the starting
    // value, 0 or 0xFFFF, and zero bytes leave a CRC of 0 at 0 whatever their number.
    const Case cases[] = {
        {Bytes(check.begin(), check.end()), crc16_xmodem, 0x31C3},
        {{}, crc16_xmodem, 0},
        {Bytes(1024, 0), crc16_xmodem, 0},
        {{'A'}, crc16_xmodem, 0x58E5},
        {Bytes(check.begin(), check.end()), crc16_ccitt_false, 0x29B1},
        {{}, crc16_ccitt_false, 0xFFFF},
        {{'A'}, crc16_ccitt_false, 0xB915},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCrc16(c.data.data(), static_cast<uint16_t>(c.data.size()), c.initial), c.crc)
            << c.data.size() << " bytes from " << c.initial;
}

TEST(Crc16, AppendingTheCrcGivesZero)
{
    // The XMODEM receiver's check: a block followed by its big-endian CRC
    // has the CRC 0. A wrong polynomial or bit order breaks this.
    Bytes block(1024);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 3);
    uint16_t crc = GetCrc16(block.data(), 1024, crc16_xmodem);
    block.push_back(static_cast<unsigned char>(crc >> 8));
    block.push_back(static_cast<unsigned char>(crc & 0xFF));
    EXPECT_EQ(GetCrc16(block.data(), static_cast<uint16_t>(block.size()), crc16_xmodem), 0);
}

}  // namespace
