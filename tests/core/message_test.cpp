// A Message: one catalogue entry and its typed arguments, rendered in the
// language asked for, never past its bound, a wrong argument seen.
#include "core/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/headless_window.h"
#include "core/control_ids.h"

namespace {
// The `%%` takes no argument and renders as one percent sign: 42 gives `42%` before the dots.
constexpr Text percent{"固件已发送%d%%......", "Firmware sent %d%%......"};
constexpr Text mac{"MAC: %02X-%02X", "MAC: %02X-%02X"};
constexpr Text reply{"未知的协议[%x]（%s）", "Unknown protocol [%x] (%s)"};
constexpr Text quoted{"AT指令[%s]回复格式[%s]错误!", "AT command [%s]: malformed reply [%s]!"};
constexpr Text meaning{"固件太大", "image too large"};
// Both widths count the minus sign. With -7, `%5d` pads with three spaces to `   -7`, while `%03d`
// puts the sign first and one zero after it, giving `-07`.
constexpr Text number{"[%5d][%03d]", "[%5d][%03d]"};

TEST(Message, RendersEachConversionFromItsTypedArgument)
{
    // One row renders one message in one language. The rows from "a missing argument" on hold the
    // fallback: a conversion without an argument of its type is shown as written, and surplus
    // arguments are dropped, so a mistake in a call is visible in the window instead of failing.
    struct Case {
        const char* what;
        Message message;
        Language language;
        std::string shown;
    } cases[] = {
        {"integer and %%", Message(percent, 42), Language::zh, "固件已发送42%......"},
        {"the same entry in English", Message(percent, 42), Language::en, "Firmware sent 42%......"},
        {"upper-case hex, zero padded", Message(mac, Hex{0x0a}, Hex{0xcd}), Language::en, "MAC: 0A-CD"},
        {"lower-case hex and a nested text, in Chinese", Message(reply, Hex{'I'}, meaning), Language::zh,
         "未知的协议[49]（固件太大）"},
        {"the nested text follows the language", Message(reply, Hex{'I'}, meaning), Language::en,
         "Unknown protocol [49] (image too large)"},
        {"verbatim words are never translated", Message(quoted, "AT+WPRT=?", "串口"), Language::en,
         "AT command [AT+WPRT=?]: malformed reply [串口]!"},
        {"width with spaces and zeros, negative", Message(number, -7, -7), Language::zh, "[   -7][-07]"},
        {"a missing argument shows its conversion", Message(percent), Language::zh, "固件已发送%d%......"},
        {"an argument of another type shows its conversion", Message(percent, "42"), Language::en,
         "Firmware sent %d%......"},
        {"a Hex is no %d", Message(percent, Hex{42}), Language::zh, "固件已发送%d%......"},
        {"arguments beyond the conversions are not shown", Message(meaning, 1, "x"), Language::en, "image too large"},
    };
    // The row's description is printed on a mismatch, since the loop itself does not tell which
    // case failed.
    for (const Case& c : cases) EXPECT_EQ(render(c.message, c.language), c.shown) << c.what;
}

// Rendering copes with wrong arguments by showing the conversion; this predicate is the strict
// counterpart that tells such a message apart. Count, type and order must agree with the
// conversions of both languages.
TEST(Message, ArgumentsFitOnlyWhenBothLanguagesTakeThemOneForOne)
{
    EXPECT_TRUE(arguments_fit(Message(percent, 1)));
    EXPECT_TRUE(arguments_fit(Message(reply, Hex{1}, meaning)));
    EXPECT_TRUE(arguments_fit(Message(reply, Hex{1}, "verbatim")));
    EXPECT_FALSE(arguments_fit(Message(percent)));
    EXPECT_FALSE(arguments_fit(Message(percent, 1, 2)));
    // `%x` takes a Hex, so the plain integer 1 does not fit although it is a number.
    EXPECT_FALSE(arguments_fit(Message(reply, 1, meaning)));
    // The arguments 1 and "a" fit the Chinese `%d %s`, but the English text would meet the integer
    // at `%s`. A check of one language alone would accept the message.
    constexpr Text swapped{"%d %s", "%s %d"};
    EXPECT_FALSE(arguments_fit(Message(swapped, 1, "a")));
}

TEST(Message, ConversionsAreListedAsWritten)
{
    EXPECT_EQ(conversions("固件已发送%d%%......"), (std::vector<std::string_view>{"%d"}));
    // Zero flag and width belong to the listed conversion, so two entries that differ only in
    // padding give different lists.
    EXPECT_EQ(conversions("%02X-%x [%s] %5d"), (std::vector<std::string_view>{"%02X", "%x", "%s", "%5d"}));
    // Neither a percent sign followed by a space nor the unknown letter q counts as a conversion,
    // though printf would read `% s` as one with the space flag.
    EXPECT_EQ(conversions("100% sure, %q"), std::vector<std::string_view>{});
}

// The entry's own text stays whole; the verbatim arguments are cut, at a
// character boundary, the first as far as the rest of the frame allows.
TEST(Message, AnOverLongVerbatimArgumentIsCutInsideItsQuote)
{
    // Each 中 is three bytes in UTF-8. The loop stops at twice the limit or just above, so one such
    // argument is already too long by itself.
    std::string wide;
    while (wide.size() < 2 * message_limit) wide += "中";
    for (Language language : {Language::zh, Language::en}) {
        const std::string one = render(Message(quoted, "AT", wide), language);
        EXPECT_LE(one.size(), message_limit);
        // Backing off to a character boundary costs at most two bytes here, so the result must
        // fill the bound to within that. A cut that dropped more than needed would fail.
        EXPECT_GT(one.size(), message_limit - 3);
        EXPECT_TRUE(one.ends_with(language == Language::zh ? "中]错误!" : "中]!")) << one.substr(one.size() - 20);
        const std::string both = render(Message(quoted, wide, wide), language);
        EXPECT_LE(both.size(), message_limit);
        const std::string_view head = language == Language::zh ? "AT指令[" : "AT command [";
        // The tail holds the second pair of brackets with nothing between them: the first argument
        // takes all the room the frame leaves, and the second is cut to nothing.
        const std::string_view tail = language == Language::zh ? "]回复格式[]错误!" : "]: malformed reply []!";
        ASSERT_TRUE(both.starts_with(head) && both.ends_with(tail)) << both.substr(both.size() - 40);
        // Only whole copies of 中 may lie between head and tail, so the remaining bytes must divide
        // by three.
        EXPECT_EQ((both.size() - head.size() - tail.size()) % 3, 0u) << "no character cut in half";
    }
}

TEST(Message, TheHeadlessWindowShowsMessagesInItsLanguage)
{
    for (Language language : {Language::zh, Language::en}) {
        // A fresh window per language keeps the recorded boxes and questions down to the single
        // one made in this pass, which the comparisons with one-element vectors rely on.
        HeadlessWindow w(language);
        w.set_text(idc::status, Message(percent, 7));
        w.message_box(meaning);
        w.question(Message(reply, Hex{0x50}, meaning));
        const Message shown(percent, 7);
        EXPECT_EQ(w.text(idc::status), render(shown, language));
        EXPECT_EQ(w.message_boxes(), std::vector<std::string>{std::string(meaning.in(language))});
        EXPECT_EQ(w.questions(), std::vector<std::string>{render(Message(reply, Hex{0x50}, meaning), language)});
    }
    HeadlessWindow plain;
    plain.set_text(idc::status, "固件已发送7%......");
    EXPECT_EQ(plain.text(idc::status), "固件已发送7%......") << "a plain string shows as it is";
}

}  // namespace
