// The one case-insensitive search of the program: ASCII letters folded,
// every other byte exact.
#include "core/text_search.h"

#include <gtest/gtest.h>

namespace {
// The search returns a pointer into the haystack, or null when nothing matches; an empty needle is
// found at the start, even of an empty haystack.
TEST(TextSearch, FoldsAsciiLettersOnly)
{
    struct Case {
        const char* haystack;
        const char* needle;
        int at;  // -1: not found
    };
    // `[` and `{`, `@` and the backtick, and the last bytes of é and É differ by 0x20, just as `A`
    // and `a` do, so folding by that bit alone would match them. In "aaab" the try at 0 fails on
    // its third letter and the search must resume at 1, not after the letters already read.
    const Case cases[] = {
        {"Interrupt", "err", 3},  {"ERRor", "err", 0},   {"aXb", "axB", 0},    {"abc", "", 0},
        {"", "", 0},              {"", "a", -1},         {"ab", "abc", -1},    {"fw.FLS", ".fls", 2},
        {"[x", "{X", -1},         {"@", "`", -1},        {"\xc3\xa9", "\xc3\x89", -1},
        {"aaab", "aab", 1},       {"warn", "Warn", 0},
    };
    for (const Case& c : cases) {
        const char* found = find_folded(c.haystack, c.needle);
        if (c.at < 0)
            EXPECT_EQ(found, nullptr) << c.haystack << " / " << c.needle;
        else
            EXPECT_EQ(found, c.haystack + c.at) << c.haystack << " / " << c.needle;
    }
}

TEST(TextSearch, StartsWithFoldsTheSameWay)
{
    struct Case {
        const char* text;
        const char* prefix;
        bool starts;
    };
    // "utf" ends before the prefix does and must give false, while an empty prefix fits any text,
    // the empty one included.
    const Case cases[] = {
        {"UTF8", "utf8", true},   {"utf-8", "utf8", false}, {"Gb2312x", "gb2312", true},
        {"utf", "utf8", false},   {"", "", true},           {"abc", "", true},
        {"[x", "{x", false},      {"\xc3\xa9", "\xc3\x89", false},
    };
    for (const Case& c : cases) EXPECT_EQ(starts_with_folded(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
}
}  // namespace
