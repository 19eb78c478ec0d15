// The hex view of the console and the network panel, and the room it takes.
#include "serial/hex_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Each line's hex is padded to a full line, so that its text column stands
// where every other line's does.
std::string padded(const std::string& hex)
{
    return hex + std::string(3 * 32 + 1 - hex.size(), ' ');
}

TEST(HexView, ThirtyTwoBytesALineWithTheirTextBeside)
{
    struct Case {
        std::string bytes;
        std::string shown;
    };
    std::string full_line;
    for (int i = 0; i < 32; ++i) full_line += "41 ";
    const Case cases[] = {
        {"", "\n"},
        {std::string("\0\r\n\x1b\xff", 5), padded("00 0D 0A 1B FF ") + ".....\n"},
        {"AT+QMAC\r\n", padded("41 54 2B 51 4D 41 43 0D 0A ") + "AT+QMAC..\n"},
        {"~\x7f ", padded("7E 7F 20 ") + "~. \n"},
        {std::string(32, 'A'), padded(full_line) + std::string(32, 'A') + "\n"},
        {std::string(33, 'A'), padded(full_line) + std::string(32, 'A') + "\n" + padded("41 ") + "A\n"},
    };
    for (const Case& c : cases) {
        std::vector<char> out(hex_view_size(static_cast<int>(c.bytes.size())));
        int n = hex_view(reinterpret_cast<const unsigned char*>(c.bytes.data()), static_cast<int>(c.bytes.size()),
                         out.data());
        EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(n)), c.shown);
        EXPECT_EQ(out[static_cast<std::size_t>(n)], '\0');
    }
}

TEST(HexView, TheRoomIsExactlyTheTextAndItsZero)
{
    // The callers size fixed buffers with hex_view_size: too little is an
    // overflow, and every length up to the console's and the panel's
    // largest chunk is tried.
    std::vector<unsigned char> bytes(4092, 0xA5);
    for (int n = 0; n <= 4092; ++n) {
        std::vector<char> out(hex_view_size(n) + 1, '#');
        int length = hex_view(bytes.data(), n, out.data());
        ASSERT_EQ(static_cast<std::size_t>(length) + 1, hex_view_size(n)) << n;
        ASSERT_EQ(out.back(), '#') << n;
    }
}
}  // namespace
