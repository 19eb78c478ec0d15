// What the tool takes for an application, a bootloader or neither in the
// bytes a module sends after a download, and the reset option a module's
// words name while the sync waits.
#include <gtest/gtest.h>

#include <string>

#include "upgrade/module_watch.h"

namespace {

struct Signs {
    const char* what;
    std::string bytes;
    bool application;
    bool prompting;
};

const Signs signs_cases[] = {
    {"banner", "secboot running...\r\n\r\nW600 quellport-sim\r\nAT firmware ready\r\n", true, false},
    {"answer at the listen's start", "+OK\r\n\r\n", true, false},
    {"ESP answer", "OK\r\n", true, false},
    {"shell prompt without a line end", "\r\nmsh />", true, false},
    {"shell answer", "AT: command not found.\r\nmsh />", true, false},
    {"prompts", "CCCCCC", false, true},
    {"P prompts of a broken secboot", "PPPP", false, true},
    {"three prompts are not yet a run", "CCC", false, false},
    // One character between line ends is no line of text.
    {"one character", "A\r\n", false, false},
    {"no line end yet", "AT firmware rea", false, false},
    {"garbage", std::string("\x80\xF3\x1B\xC7\x91\xFE\x02\xAA", 8), false, false},
    {"garbage around a line end", std::string("\x91" "AB\r\n\xFE", 6), false, false},
    {"a line that holds a control byte", std::string("AB\x01" "CD\r\n", 7), false, false},
    {"garbage, then a text line", std::string("\xF3\xC7\r\nready\r\n", 11), true, false},
    {"a C inside text", "ACCEPT\r\n", true, false},
};

TEST(ModuleSigns, TellTheApplicationFromTheBootloaderAndFromGarbage)
{
    for (const Signs& c : signs_cases) {
        ModuleSigns signs;
        signs.take(reinterpret_cast<const unsigned char*>(c.bytes.data()), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(signs.application(), c.application) << c.what;
        EXPECT_EQ(signs.prompting(), c.prompting) << c.what;
    }
}

// Bytes that come in pieces are judged as one stream.
TEST(ModuleSigns, PiecesMakeOneStream)
{
    ModuleSigns line;
    for (char c : std::string("\r\nms" "h />")) line.take(reinterpret_cast<const unsigned char*>(&c), 1);
    EXPECT_TRUE(line.application());
    ModuleSigns prompts;
    const unsigned char c = 'C';
    for (int i = 0; i < ModuleSigns::prompting_run; ++i) prompts.take(&c, 1);
    EXPECT_TRUE(prompts.prompting());
}

TEST(ResetAdvice, TheModulesWordsNameAResetOption)
{
    const struct {
        const char* words;
        ResetAdvice advice;
    } cases[] = {
        {"AT+Z: command not found.\r\nmsh />", ResetAdvice::rtthread},
        {"+ERR=-2\r\n\r\n", ResetAdvice::at},
        {"+OK\r\n\r\n", ResetAdvice::at},
        {"\r\nERROR\r\n", ResetAdvice::esp},
        {"[I] wifi: scan done\r\n", ResetAdvice::none},
        {"", ResetAdvice::none},
    };
    for (const auto& c : cases) EXPECT_EQ(advice_of(c.words), c.advice) << c.words;
}

}  // namespace
