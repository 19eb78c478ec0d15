// The rich edits' decoding of incoming bytes.
#include <gtest/gtest.h>

#include "core/text_decoder.h"

namespace {
const std::string bad = "\xEF\xBF\xBD";  // U+FFFD

TEST(TextDecoder, Utf8CharacterSplitAcrossChunksShowsWhole)
{
    const std::string wen = "文";  // three bytes
    for (std::size_t cut = 1; cut < wen.size(); ++cut) {
        TextDecoder d;
        EXPECT_EQ(d.decode("a" + wen.substr(0, cut)), "a") << cut;
        EXPECT_EQ(d.decode(wen.substr(cut) + "b"), "文b") << cut;
    }
}

TEST(TextDecoder, InvalidBytesBecomeReplacementCharacters)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a\xFF" "b", "a" + bad + "b"},
        {"\x80\x80", bad + bad},
        {"\xE6\x96x", bad + bad + "x"},  // a character cut short by ASCII
        {"ok", "ok"},
    };
    for (const Case& c : cases) {
        TextDecoder d;
        EXPECT_EQ(d.decode(c.in), c.out) << c.in;
    }
}

// A chunk of plain ASCII after a chunk that ended inside a character: the
// held tail is decided first, in order, in either code page.
TEST(TextDecoder, HeldTailBeforeAnAsciiChunk)
{
    struct Case {
        CodePage page;
        std::string first, second, shown;
    };
    const Case cases[] = {
        {CodePage::utf8, "a\xE6", "xy", "a" + bad + "xy"},
        {CodePage::gb2312, "a\xD6", "xy", "a" + bad + "xy"},
        {CodePage::utf8, "", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        TextDecoder d;
        ASSERT_TRUE(d.set_code_page(c.page));
        std::string shown = d.decode(c.first);
        shown += d.decode(c.second);
        EXPECT_EQ(shown, c.shown) << c.first << "|" << c.second;
    }
    TextDecoder d;
    d.decode("\xE6\x96");
    EXPECT_EQ(d.decode(""), "");
    EXPECT_EQ(d.decode("\x87ok"), "文ok");  // the tail completed after an empty chunk
}

TEST(TextDecoder, Gb2312AfterSwitchingTheCodePage)
{
    TextDecoder d;
    d.decode("\xE4");  // an unfinished UTF-8 tail is dropped by the switch
    ASSERT_TRUE(d.set_code_page(CodePage::gb2312));
    EXPECT_EQ(d.code_page(), CodePage::gb2312);
    EXPECT_EQ(d.decode("\xD6\xD0"), "中");
    EXPECT_EQ(d.decode("\xCE"), "");
    EXPECT_EQ(d.decode("\xC4!"), "文!");
}
}  // namespace
