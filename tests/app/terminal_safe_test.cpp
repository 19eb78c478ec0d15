// The module's bytes made safe for the user's terminal, and its console
// cut into lines.
#include "app/terminal_safe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(TerminalSafe, ShowsEveryByteThatIsNoTextAsItsHexAndKeepsText)
{
    // Literals such as "\x9b" "2J" are split because a hex escape takes in every hex digit behind
    // it, and "\x9b2" would be one escape. The s suffix on "a\0b" keeps the zero byte, where a
    // plain C string would end at it.
    const struct {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain answer", "+OK=1,\"lab\"", "+OK=1,\"lab\""},
        {"CSI: clear the screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"OSC with BEL: the window's title", "\x1b]0;PWNED\x07", "\\x1b]0;PWNED\\x07"},
        {"OSC with ST", "\x1b]2;t\x1b\\", "\\x1b]2;t\\x1b\\"},
        {"CR: back to the line's start", "ok\rCOM1: ok", "ok\\x0dCOM1: ok"},
        {"LF: a line of its own", "a\nCOM1: ok", "a\\x0aCOM1: ok"},
        {"backspace", "failed\b\b\b\b\b\bok", "failed\\x08\\x08\\x08\\x08\\x08\\x08ok"},
        {"tab", "a\tb", "a\\x09b"},
        {"zero byte", "a\0b"s, "a\\x00b"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 CSI as one byte", "\x9b" "2J", "\\x9b2J"},
        {"C1 NEL and OSC as bytes", "\x85\x9d", "\\x85\\x9d"},
        {"C1 CSI as UTF-8", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
        {"Chinese", "读取成功!", "读取成功!"},
        {"Latin, no-break space and a four-byte character", "é\xc2\xa0😀", "é\xc2\xa0😀"},
        {"a character cut short", "读\xe5\x8f", "读\\xe5\\x8f"},
        {"a lone continuation byte", "\x80x", "\\x80x"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"Latin-1, no UTF-8", "caf\xe9", "caf\\xe9"},
        {"backslash", "a\\x1b", "a\\x1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes that are no complete, valid UTF-8 character come out one by one: the cut
        // "\xe5\x8f" behind 读 gives \xe5\x8f while 读 itself stays.
        EXPECT_EQ(terminal_safe(c.bytes), c.shown);
        // What is shown is text: made safe again it stays.
        EXPECT_EQ(terminal_safe(c.shown), c.shown);
    }
}

// A value read is shown so that it reads back: its own backslash doubled.
TEST(TerminalSafe, DoublesTheBackslashWhenAsked)
{
    // Kept, a backslash typed by the module and one made for an ESC byte look alike. Doubled, the
    // text \x1b becomes \\x1b and the real ESC becomes \x1b, so the two can be told apart.
    EXPECT_EQ(terminal_safe("a\\x1b\x1b", Backslash::doubled), "a\\\\x1b\\x1b");
    EXPECT_EQ(terminal_safe("a\\b", Backslash::kept), "a\\b");
}

TEST(TerminalSafe, AModuleLineCannotPassForAVerdict)
{
    EXPECT_EQ(module_line("COM102: ok (0.1 s) FORGED"), "< COM102: ok (0.1 s) FORGED");
    EXPECT_EQ(module_line("\x1b]0;PWNED\x07\x1b[2J"), "< \\x1b]0;PWNED\\x07\\x1b[2J");
}

TEST(ModuleLines, CutsThePiecesIntoLines)
{
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
        // Text still without its LF; nullopt, not an empty string, when nothing is pending.
        std::optional<std::string> rest;
    } cases[] = {
        {"CR LF ends a line", {"boot\r\n", "ready\r\n"}, {"boot", "ready"}, std::nullopt},
        {"a line over pieces", {"bo", "ot\r", "\nrea"}, {"boot"}, "rea"},
        {"LF CR and empty lines", {"\n\r\n\rone\n\r\n\r\n"}, {"one"}, std::nullopt},
        {"a bare CR is dropped", {"ok\rno\n"}, {"okno"}, std::nullopt},
        {"a long line is cut", {std::string(10, 'x') + "\nshort"}, {std::string(8, 'x')}, "short"},
        {"a long rest is cut", {std::string(9, 'y')}, {}, std::string(8, 'y')},
        {"nothing", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit of 8 bytes cuts ten x to eight, and the nine y of an unfinished line to eight.
        ModuleLines lines(8);
        std::vector<std::string> got;
        // One object takes all pieces, since a line may span them: "bo", "ot\r" and "\nrea" yield
        // "boot" at the third piece and leave "rea".
        for (const std::string& piece : c.pieces)
            for (std::string& line : lines.feed(piece)) got.push_back(std::move(line));
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(lines.rest(), c.rest);
        EXPECT_EQ(lines.rest(), std::nullopt) << "the rest is taken once";
    }
}

}  // namespace
