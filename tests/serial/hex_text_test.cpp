/*
 * Checks the conversions from hex text: a single digit, a number of up to eight digits, and a byte
 * array filled within a budget. The tables give the return value or count and the exact output,
 * for failures too. Output starts as a filler, so that a byte written by mistake shows.
 */
#include "serial/hex_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

TEST(HexDigit, BoundariesOfTheDigitRanges)
{
    struct Case {
        int byte;
        int value;
    };
    // The neighbours of each digit range must fail: 0x2F and 0x3A around 0 to 9, 0x40 and 0x47
    // around A to F, 0x60 and 0x67 around a to f. 0xB0, 0xC1 and 0xE6 are the digits 0, A and f
    // with the top bit set, negative where char is signed.
    const Case cases[] = {
        {'0', 0},  {'9', 9},  {'A', 10}, {'a', 10}, {'F', 15}, {'f', 15}, {0x2F, -1},
        {0x3A, -1}, {0x40, -1}, {0x47, -1}, {0x60, -1}, {0x67, -1}, {' ', -1}, {0, -1},
        {0x80, -1}, {0xB0, -1}, {0xC1, -1}, {0xE6, -1}, {0xFF, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(hex_digit_value(static_cast<char>(c.byte)), c.value) << "byte " << c.byte;
}

TEST(HexStrToUnit, Table)
{
    struct Case {
        const char* text;
        int result;
        uint32_t value;
    };
    // A bad character gives -1 and leaves the value read before it: 12G4 gives 0x12. Nine digits
    // do not fit 32 bits and leave 0, not the first eight.
    const Case cases[] = {
        {"FFFFFFFF", 0, 4294967295u},
        {"123456789", -1, 0},
        {"12G4", -1, 0x12},
        {"", 0, 0},
        {"7fff", 0, 0x7FFF},
        {"00000001", 0, 1},
        {"0x1", -1, 0},
        {" 1", -1, 0},
        {"-1", -1, 0},
        {"1\xC1", -1, 1},
    };
    for (const Case& c : cases) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(hexstr_to_unit(c.text, &value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(StrToHexArray, Table)
{
    struct Case {
        std::string text;
        int budget;
        int result;
        Bytes bytes;
    };
    // Digits count in adjacent pairs; a lone one is dropped without an error, so 1 2 3 gives no
    // byte. -1 means that text was left when the budget ran out, and the bytes made until then
    // stay: 0102 with budget 1 leaves 0x01.
    const Case cases[] = {
        {"0102", 1, -1, {0x01}},
        {"0102", 2, 0, {0x01, 0x02}},
        {"0102", 10, 0, {0x01, 0x02}},
        {"01 02 0a", 8, 0, {0x01, 0x02, 0x0A}},
        {"1 2 3", 5, 0, {}},
        {"0x41", 4, 0, {0x41}},
        {"7", 1, 0, {}},
        {"AB 1", 4, 0, {0xAB}},
        {"", 0, 0, {}},
        {"A", 0, -1, {}},
        {"0123456789ab", 6, 0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}},
        {"0123456789abc", 6, -1, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}},
        {"41 54\r\n", 7, 0, {0x41, 0x54}},
        {"41 00 42", 8, 0, {0x41, 0x00, 0x42}},
        {"\xE4\xBD\xA0" "4f", 5, 0, {0x4F}},
        {"0102", -3, -1, {}},
    };
    for (const Case& c : cases) {
        // One spare byte behind the budget shows any write past it.
        Bytes out(static_cast<std::size_t>(std::max(c.budget, 0)) + 1, 0xEE);
        EXPECT_EQ(strtohexarray(out.data(), c.budget, c.text.c_str()), c.result) << c.text;
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), out.begin())) << c.text;
        for (std::size_t i = c.bytes.size(); i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xEE) << c.text << " wrote byte " << i;
    }
}

TEST(StrToHexArray, StopsAtTheTerminator)
{
    // Digits stored behind the terminator must never be read or converted.
    const char text[] = {'1', '\0', '2', '3', '\0'};
    // Reading on past the zero would pair 2 with 3 and store 0x23 here, within the budget of 4.
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(strtohexarray(out, 4, text), 0);
    EXPECT_EQ(out[0], 0xEE);
}

TEST(HexTextToBytes, TheDataEndsAtTheFirstZeroByte)
{
    struct Case {
        std::string text;
        int budget;
        Bytes bytes;
    };
    // strtohexarray writes 00 as a byte like others, but here the count ends before it: 41 00 42
    // counts one byte. Text beyond the budget is cut without a report.
    const Case cases[] = {
        {"41 54", 5, {0x41, 0x54}},
        {"41 54\r\n", 7, {0x41, 0x54}},
        {"41 00 42", 8, {0x41}},
        {"00", 2, {}},
        {"1 2 3", 5, {}},
        {"414243", 2, {0x41, 0x42}},
        {"41", 0, {}},
    };
    for (const Case& c : cases) {
        // Stale bytes in the area must not lengthen the data.
        Bytes out(static_cast<std::size_t>(c.budget) + 1, 0xEE);
        std::size_t count = hex_text_to_bytes(c.text.c_str(), c.budget, out.data());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count)), c.bytes) << c.text;
        EXPECT_EQ(out.back(), 0xEE) << c.text << ": written past the budget";
    }
}

}  // namespace
