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
