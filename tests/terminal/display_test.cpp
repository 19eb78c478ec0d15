// The display pipeline, checked on the text and colour runs that reach the
// log view of the headless window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "terminal/display.h"
#include "tests/support/hex_view_lines.h"

namespace {
using ViewRun = HeadlessWindow::Run;

// The module's colours as the display shows them.
constexpr Rgb sgr_red = rgb(170, 0, 0);
constexpr Rgb sgr_green = rgb(0, 170, 0);
// The green part is 85 and not 170, so this yellow is a brown. Both code 33 and entry 3 of the 256
// colours are expected to give it.
constexpr Rgb sgr_yellow = rgb(170, 85, 0);
constexpr Rgb sgr_cyan = rgb(0, 170, 170);
// Each part is 85 above the plain green: 0, 170, 0 becomes 85, 255, 85.
constexpr Rgb sgr_bright_green = rgb(85, 255, 85);
constexpr Rgb sgr_bright_white = rgb(255, 255, 255);

// Reads up to the first zero byte, so the buffer must be terminated.
std::string text_of(const unsigned char* buffer)
{
    return reinterpret_cast<const char*>(buffer);
}

// Display and window live for one test, and the framework calls SetUp once. Tests that loop over
// cases therefore call SetUp again for each case and empty the view themselves, since start is
// given no window and cannot do it.
class Display : public ::testing::Test {
protected:
    void SetUp() override { display.start(false, false); }
    // One chunk as the monitor thread reads it.
    void show(std::string_view bytes)
    {
        // Checked before the call because the display's buffers are sized for one read of
        // max_chunk bytes. A failure here leaves only this helper; the test itself goes on.
        ASSERT_LE(bytes.size(), std::size_t(max_chunk));
        // The length comes from the view and not from a terminator, so a chunk may hold zero bytes
        // or be empty, in which case n is 0.
        display.show_chunk(window, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    void show_all(const std::vector<std::string>& chunks)
    {
        // Each string is a read of its own; what the display carries from one read to the next is
        // tested by where a stream is cut.
        for (const std::string& c : chunks) show(c);
    }
    std::string view() { return window.text(idc::log_view); }
    ConsoleDisplay display;
    HeadlessWindow window;
};

TEST_F(Display, LineEndsAreNormalised)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        const char* shown;
    };
    // A CR at the end of a chunk is shown as LF at once, and an LF that opens the next chunk is
    // then dropped: "a\r" and "\n\nb" give "a\n\nb". In the last case the first LF stays, the CR
    // LF behind it becomes one LF and the final CR another, three in all.
    const Case cases[] = {
        {"CR LF", {"abc\r\ndef\r\n"}, "abc\ndef\n"},
        {"LF CR", {"abc\n\rdef\n\r"}, "abc\ndef\n"},
        {"LF CR before a CR LF stays", {"x\n\ry\r\nz"}, "x\n\ry\nz"},
        {"lone CR inside stays", {"a\rb\n"}, "a\rb\n"},
        {"CR at the end pairs with the next LF", {"abc\r", "\ndef"}, "abc\ndef"},
        {"CR at the end, next chunk without LF", {"abc\r", "def"}, "abc\ndef"},
        {"only the first LF of the next chunk is dropped", {"a\r", "\n\nb"}, "a\n\nb"},
        {"LF alone", {"a\nb\n"}, "a\nb\n"},
        {"CR LF split across chunks", {"a\r", "\n", "b"}, "a\nb"},
        {"pairs only", {"\r\n\r\n"}, "\n\n"},
        {"LF CR CR LF", {"\n\r\n\r"}, "\n\n\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        window.delete_head(idc::log_view, -1);
        show_all(c.chunks);
        EXPECT_EQ(view(), c.shown) << c.name;
    }
}

TEST_F(Display, TrimLrlfReportsAFinalCr)
{
    const unsigned char src[] = "ab\r";
    unsigned char dst[8];
    // The result is the output buffer itself, so a caller can pass it straight on.
    EXPECT_EQ(display.trim_lrlf(src, 3, dst), dst);
    EXPECT_EQ(text_of(dst), "ab\n");
    // The flag tells the next call that the line end was already written, so that a leading LF
    // there is the second half of a pair.
    EXPECT_EQ(display.lastisr, 1);
    const unsigned char next[] = "cd";
    // This chunk opens with "c", so nothing is dropped, and the flag is cleared: a later LF must
    // count as a line end of its own.
    display.trim_lrlf(next, 2, dst);
    EXPECT_EQ(text_of(dst), "cd");
    EXPECT_EQ(display.lastisr, 0);
}

TEST_F(Display, EscapeSequencesEndAtTheirFinalByte)
{
    using namespace std::string_literals;
    // Lengths chosen around the bound of 32 bytes. ESC [ and 28 digits are 30 bytes, and "1m"
    // makes exactly 32, still a sequence. With 29 digits it is 31 bytes, short enough to carry,
    // but "5;1m" takes it to 35 and all of it is shown. With 40 digits it is 42 bytes already and
    // is shown at once.
    const std::string digits29(29, '1'), digits28(28, '2'), digits40(40, '3');
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string shown;
    };
    // A sequence ends at its first final byte, whichever letter that is. Looking for an m alone
    // would make the erase-line case swallow "Kbc d e m" as well. What turns out to be no sequence
    // must be shown in full, including the part held back from the chunk before.
    const Case cases[] = {
        {"colour codes", {"\x1b[0;31mError\x1b[0m"}, "Error"},
        {"several in a row", {"\x1b[1m\x1b[32mok\x1b[0m\n"}, "ok\n"},
        {"an empty one", {"\x1b[m"}, ""},
        {"erase-line keeps the text behind it", {"a\x1b[2Kbc d e m fm"}, "abc d e m fm"},
        {"cursor moves keep the text behind them", {"\x1b[1A\x1b[10;20Hline\x1b[5Ct\x1b[?25lx m"}, "linetx m"},
        {"an m before the ESC does not count", {"m\x1b[31", "m!"}, "m!"},
        {"only ESC [ starts one", {"\x1bm \x1b]0m"}, "\x1bm \x1b]0m"},
        {"a control byte inside ends it as none", {"\x1b[3\n1m"}, "\x1b[3\n1m"},
        {"erase-line split after its ESC [", {"a\x1b[", "2Kb"}, "ab"},
        {"a lone ESC at the end waits for its [", {"x\x1b", "[31mred"}, "xred"},
        {"a carried ESC that starts none is shown", {"x\x1b", "y"}, "x\x1by"},
        {"a carried one broken by a control byte is shown", {"a\x1b[3", "\x01" "b"}, "a\x1b[3\x01" "b"},
        {"still unfinished after the next chunk", {"a\x1b[", "3", "1mb"}, "ab"},
        {"32 bytes across two chunks are one", {"a\x1b[" + digits28, "1mb"}, "ab"},
        {"a carried one that grows beyond 32 bytes is shown", {"a\x1b[" + digits29, "5;1m b"},
         "a\x1b[" + digits29 + "5;1m b"},
        {"an over-long unfinished one is shown, not carried", {"a\x1b[" + digits40, "1m b"},
         "a\x1b[" + digits40 + "1m b"},
    };
    for (const Case& c : cases) {
        SetUp();
        window.delete_head(idc::log_view, -1);
        show_all(c.chunks);
        EXPECT_EQ(view(), c.shown) << c.name;
    }
}

TEST_F(Display, AColourCodeSplitAnywhereIsRemovedWhole)
{
    const std::string line = "x\x1b[0;31mError\x1b[0m y\r\n";
    // Both ends are included, so one of the two chunks is empty in the first and last rounds. One
    // split also falls between CR and LF, where the carried line end has to work together with the
    // removal of codes.
    for (std::size_t at = 0; at <= line.size(); ++at) {
        for (int coloured : {0, 1}) {
            SetUp();
            // Set after SetUp, which starts the display in the plain view. Both views have to
            // remove the codes.
            display.colorlog = coloured;
            window.delete_head(idc::log_view, -1);
            show_all({line.substr(0, at), line.substr(at)});
            EXPECT_EQ(view(), "xError y\n") << "split at " << at << (coloured ? ", coloured" : "");
        }
    }
}

// The first chunk shows "a" and holds back ESC [ 3. Were that still held, "1mb" would complete a
// colour code and the view would read "ab"; once it is forgotten, the bytes are plain text.
TEST_F(Display, APortOpenedAfreshCarriesNoSequence)
{
    show("a\x1b[3");
    display.forget_escape_carry();
    show("1mb");
    EXPECT_EQ(view(), "a1mb");
}

TEST_F(Display, TrimColorOutputHoldsACarriedSequenceAndAFullChunk)
{
    const std::string unfinished = "\x1b[" + std::string(29, '1');
    // Room for the longest carried sequence, a full chunk and the terminator. A buffer of one
    // chunk alone would be overrun by the second call below.
    unsigned char dst[escape_max + max_chunk + 1];
    display.trim_color(reinterpret_cast<const unsigned char*>(unfinished.c_str()), static_cast<int>(unfinished.size()), dst);
    EXPECT_EQ(text_of(dst), "");
    // Parameter bytes all along: no final byte within the bound.
    const std::string chunk(max_chunk, '5');
    // The 31 carried bytes grow past the bound without a final byte, so they are written out in
    // front of the chunk: 31 + max_chunk characters in one call.
    display.trim_color(reinterpret_cast<const unsigned char*>(chunk.c_str()), max_chunk, dst);
    EXPECT_EQ(text_of(dst), unfinished + chunk);
}

TEST_F(Display, KeywordLinesAreColoured)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<ViewRun> runs;
    };
    // Keywords match inside words and in either case, and the first one in a line decides its
    // colour. The search sees one chunk at a time, but the colour found lasts until the LF, even
    // when that comes two chunks later. Text already appended is not recoloured, so "line " stays
    // black when "Error" follows. Neighbouring pieces of one colour are read back as a single run.
    const Case cases[] = {
        {"err inside a word", {"boot\nInterrupt here\nnext\n"},
         {{black, "boot\n"}, {red, "Interrupt here\n"}, {black, "next\n"}}},
        {"warning", {"WARNING: low\n"}, {{blue, "WARNING: low\n"}}},
        {"warn before fail", {"warn then fail\n"}, {{blue, "warn then fail\n"}}},
        {"fail before warn", {"fail then warn\n"}, {{red, "fail then warn\n"}}},
        {"each keyword line in its colour",
         {"a\nFatal x\nb\nwarn y\nc"},
         {{black, "a\n"}, {red, "Fatal x\n"}, {black, "b\n"}, {blue, "warn y\n"}, {black, "c"}}},
        {"colour through the LF two chunks later",
         {"Error: a", "bc", "d\nok\n"},
         {{red, "Error: abcd\n"}, {black, "ok\n"}}},
        {"text behind the LF is searched afresh",
         {"Error: a", "b\nwarn\n"},
         {{red, "Error: ab\n"}, {blue, "warn\n"}}},
        {"a keyword split across chunks is not found", {"Er", "ror\n"}, {{black, "Error\n"}}},
        {"a line begun black turns red from the next chunk",
         {"line ", "Error\n"},
         {{black, "line "}, {red, "Error\n"}}},
        {"a reset code colours nothing", {"\x1b[0mError\x1b[m\r\n"}, {{red, "Error\n"}}},
        {"other sequences colour nothing", {"\x1b[?25l\x1b[2KWarn\x1b[10;2H\n"}, {{blue, "Warn\n"}}},
        {"line ends are normalised first", {"x\r\nFAIL\r\ny\r\n"}, {{black, "x\n"}, {red, "FAIL\n"}, {black, "y\n"}}},
    };
    for (const Case& c : cases) {
        SetUp();
        display.colorlog = 1;
        window.delete_head(idc::log_view, -1);
        show_all(c.chunks);
        EXPECT_EQ(window.runs(idc::log_view), c.runs) << c.name;
    }
}

TEST_F(Display, ModuleColoursAreShownWhereverAReadEnds)
{
    // Each stream is also read in two parts, split at every byte: a code
    // split across reads, the state and a coloured line carried from one
    // read to the next show the same.
    struct Case {
        const char* name;
        std::string stream;
        std::vector<ViewRun> runs;
    };
    // The 256 colours can be worked out by hand. 196 is 16 + 5 × 36, full red in the cube; 21 is
    // 16 + 5, full blue; 16 is black. 244 is the grey 8 + 10 × (244 - 232) = 128. An unusable
    // extended colour ends its code: after 38;5;300 the 1 must not turn on bold, while a 31 in
    // front of a broken 38 still applies.
    const Case cases[] = {
        {"a tag in green, reset before the line end", "\x1b[32m[I/sys] up\x1b[0m\r\n",
         {{sgr_green, "[I/sys] up"}, {black, "\n"}}},
        {"a warning the module coloured stays its colour though it holds fail",
         "\x1b[33m[W/net] connect failed\x1b[0m\r\n", {{sgr_yellow, "[W/net] connect failed"}, {black, "\n"}}},
        {"the rest of a line the module coloured gets no keyword colour", "\x1b[31m[E]\x1b[0m socket Error\r\nok\r\n",
         {{sgr_red, "[E]"}, {black, " socket Error\nok\n"}}},
        {"black set by the module is its colour too", "\x1b[30mFail\x1b[0m\n", {{black, "Fail\n"}}},
        {"bold and a colour in one code", "\x1b[1;31mE\x1b[0m\n", {{sgr_red | bold_flag, "E"}, {black, "\n"}}},
        {"bright colours, an empty reset", "\x1b[92mok\x1b[m\n", {{sgr_bright_green, "ok"}, {black, "\n"}}},
        {"a background and its end", "\x1b[41;97mX\x1b[49mY\x1b[0m\n",
         {{on_background(sgr_bright_white, sgr_red), "X"}, {sgr_bright_white, "Y"}, {black, "\n"}}},
        {"256 colours: the cube, black, a grey, a background",
         "\x1b[38;5;196mA\x1b[38;5;16mB\x1b[38;5;244mC\x1b[48;5;21mD\x1b[38;5;3mE\x1b[0m",
         {{rgb(255, 0, 0), "A"},
          {black, "B"},
          {rgb(128, 128, 128), "C"},
          {on_background(rgb(128, 128, 128), rgb(0, 0, 255)), "D"},
          {on_background(sgr_yellow, rgb(0, 0, 255)), "E"}}},
        {"24-bit colours", "\x1b[38;2;1;2;3mA\x1b[48;2;10;20;30mB\x1b[0m\n",
         {{rgb(1, 2, 3), "A"}, {on_background(rgb(1, 2, 3), rgb(10, 20, 30)), "B"}, {black, "\n"}}},
        {"normal intensity and the default colour end one attribute each", "\x1b[1;32mA\x1b[22mB\x1b[39mC Error\n",
         {{sgr_green | bold_flag, "A"}, {sgr_green, "B"}, {black, "C Error\n"}}},
        {"the state carries across lines until a reset", "\x1b[36mone\r\ntwo\r\n\x1b[0mthree\r\n",
         {{sgr_cyan, "one\ntwo\n"}, {black, "three\n"}}},
        {"codes that set nothing readable change nothing",
         "\x1b[38;5mA\x1b[38;5;300;1mB\x1b[38:5:196mC\x1b[>1mD\x1b[4mE\n", {{black, "ABCDE\n"}}},
        {"a broken extended colour keeps what came before it", "\x1b[31;38;2;1mA\x1b[0m\n",
         {{sgr_red, "A"}, {black, "\n"}}},
    };
    for (const Case& c : cases) {
        // A split at 0 or at the full length gives an empty read. The expected runs do not depend
        // on the split, so no colour decision may rest on where a read ends.
        for (std::size_t at = 0; at <= c.stream.size(); ++at) {
            SetUp();
            display.start(true, false);
            window.delete_head(idc::log_view, -1);
            show_all({c.stream.substr(0, at), c.stream.substr(at)});
            EXPECT_EQ(window.runs(idc::log_view), c.runs) << c.name << ", split at " << at;
        }
    }
}

TEST_F(Display, ModuleColoursAndKeywordsAcrossReads)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<ViewRun> runs;
    };
    // The two kinds of colour meet within a line here. Once the module has coloured part of a
    // line, keywords have no say until its LF, even in a later read. In the last case the keyword
    // red does not return after the reset either: the LF is black.
    const Case cases[] = {
        {"a line the module did not colour keeps its keyword colour", {"\x1b[32mok\x1b[0m\r\nError 5\r\n"},
         {{sgr_green, "ok"}, {black, "\n"}, {red, "Error 5\n"}}},
        {"a line the module coloured in an earlier read gets no keyword colour; the next one does",
         {"\x1b[32m[I]\x1b[0m a", " Error\n", "Fail\n"}, {{sgr_green, "[I]"}, {black, " a Error\n"}, {red, "Fail\n"}}},
        {"a keyword line goes on in the module's colour", {"Error in ", "\x1b[32mgreen\x1b[0m\n"},
         {{red, "Error in "}, {sgr_green, "green"}, {black, "\n"}}},
    };
    for (const Case& c : cases) {
        SetUp();
        display.start(true, false);
        window.delete_head(idc::log_view, -1);
        show_all(c.chunks);
        EXPECT_EQ(window.runs(idc::log_view), c.runs) << c.name;
    }
}

TEST_F(Display, APortOpenedAfreshStartsWithoutTheModulesColour)
{
    display.start(true, false);
    // Left without a reset, so both the green and the fact that this line was coloured by the
    // module are pending. If either survived the second start, "Error" would not come out red.
    show("\x1b[32mstill green");
    display.start(true, false);
    window.delete_head(idc::log_view, -1);
    show("Error\n");
    EXPECT_EQ(window.runs(idc::log_view), (std::vector<ViewRun>{{red, "Error\n"}}));
}

TEST_F(Display, ColourCarriesInLastlogkey)
{
    display.colorlog = 1;
    show("x Warn y");
    EXPECT_EQ(display.lastlogkey, 2);
    EXPECT_EQ(display.logcf, blue);
    // The rest of the line is still a warning; its LF ends that, and the carried key goes back to
    // 0.
    show(" z\n");
    EXPECT_EQ(display.lastlogkey, 0);
    EXPECT_EQ(display.logcf, black) << "the empty rest behind the LF is appended black";
}

TEST_F(Display, ViewEndKeepsTheColourOfTheLastLine)
{
    // Text appended without a colour (the command line's help, the hex view)
    // takes the colour that the last coloured or black append left.
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        Rgb end;
    };
    // A carried keyword colour and a finished line differ here: the same lone reset code leaves
    // red after "Error 1", whose line is still open, but black after "warn\n".
    const Case cases[] = {
        {"a red line with its LF leaves black", {"Error 1\n"}, black},
        {"a red line without LF leaves red", {"Error 1"}, red},
        {"a chunk of colour codes only leaves black", {"warn\n", "\x1b[0m"}, black},
        {"a carried colour stays through an empty chunk", {"Error 1", "\x1b[0m"}, red},
        {"a line the module coloured, without LF, leaves its colour", {"\x1b[32mok"}, sgr_green},
        {"a line the module coloured, with its LF, leaves black", {"\x1b[32mok\n"}, black},
        {"a line the module coloured and reset, without LF, leaves black", {"\x1b[32mok\x1b[0m"}, black},
    };
    for (const Case& c : cases) {
        SetUp();
        display.colorlog = 1;
        window.delete_head(idc::log_view, -1);
        // Blue is the end colour of none of the cases, so a display that left the view's colour
        // untouched would be caught.
        window.set_append_color(idc::log_view, blue);
        show_all(c.chunks);
        window.append(idc::log_view, "help");
        std::vector<ViewRun> runs = window.runs(idc::log_view);
        ASSERT_FALSE(runs.empty()) << c.name;
        EXPECT_EQ(runs.back().colour, c.end) << c.name;
        // The help text joins the last run when the colours agree, as in "Error 1help", so only
        // the end of the run is compared.
        EXPECT_TRUE(runs.back().text.ends_with("help")) << c.name;
    }
}

TEST_F(Display, PlainViewSendsNoColour)
{
    window.set_append_color(idc::log_view, black);
    // Holds both keywords, a bold green and a background. The codes must still be removed, and a
    // colour sent for one of them would split the single black run.
    show("Error\n\x1b[1;32mwarn\x1b[41m\n");
    EXPECT_EQ(window.runs(idc::log_view), (std::vector<ViewRun>{{black, "Error\nwarn\n"}}));
    EXPECT_EQ(display.lastlogkey, 0);
}

// The bytes 0, 1, 2 and so on. The first is a zero byte, so the result must be handled by its
// length and not as a C string.
std::string bytes_counting(int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(i));
    return s;
}

TEST_F(Display, HexView)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string shown;
    };
    // The rows and the count start again with every chunk: 33 bytes after 3 give a full line and a
    // line of one byte, not a continued one. The explicit length 8 keeps the zero byte at the end
    // of the literal.
    const Case cases[] = {
        {"32 bytes: one full line", {bytes_counting(32)}, hex_view_lines(bytes_counting(32))},
        {"40 bytes: 32 and 8", {bytes_counting(40)}, hex_view_lines(bytes_counting(40))},
        {"every chunk starts a line and counts afresh",
         {bytes_counting(3), bytes_counting(33)},
         hex_view_lines(bytes_counting(3)) + hex_view_lines(bytes_counting(33))},
        {"bytes as they came", {std::string("a\r\n\x1b[0m\0", 8)},
         hex_view_lines(std::string("a\r\n\x1b[0m\0", 8))},
        {"colour codes as bytes, in the default colour", {"\x1b[41m", "A"},
         hex_view_lines("\x1b[41m") + hex_view_lines("A")},
        {"CR state plays no part", {"a\r", "\nb"}, hex_view_lines("a\r") + hex_view_lines("\nb")},
    };
    for (const Case& c : cases) {
        SetUp();
        display.hexshow = 1;
        display.colorlog = 1;  // no effect on the hex view
        window.delete_head(idc::log_view, -1);
        window.set_append_color(idc::log_view, black);
        show_all(c.chunks);
        EXPECT_EQ(window.runs(idc::log_view), (std::vector<ViewRun>{{black, c.shown}})) << c.name;
    }
}

TEST_F(Display, HexViewIsInTheDefaultColourAfterARedLine)
{
    // An earlier opening of the port ended on an error line: the view's end
    // is red. A hex dump is no error line.
    display.colorlog = 1;
    // Has no LF, so the view ends in red, and text appended without a colour would take it over.
    // The hex dump below must therefore bring its own black.
    show("Error: no ack");
    ASSERT_EQ(window.runs(idc::log_view).back().colour, red);
    display.hexshow = 1;
    show("ab");
    EXPECT_EQ(window.runs(idc::log_view).back(), (ViewRun{black, hex_view_lines("ab")}));
}

TEST_F(Display, HexViewOfAFullChunkFitsItsBuffer)
{
    display.hexshow = 1;
    show(std::string(max_chunk, '\xff'));
    const std::string expected = hex_view_lines(std::string(max_chunk, '\xff'));
    EXPECT_EQ(view(), expected);
    // Looks at the buffer itself as well as the view, because the view could be right even if the
    // text had been put together elsewhere.
    EXPECT_EQ(std::string_view(display.hex, expected.size()), expected);
}

TEST_F(Display, EveryChunkEndsScrolledToTheEnd)
{
    display.colorlog = 1;
    // Three colour runs in one chunk, yet only one scroll. The plain and hex chunks below add one
    // each, which makes three.
    show("a\nError\nb\n");
    EXPECT_EQ(window.scroll_count(idc::log_view), 1);
    display.colorlog = 0;
    show("c");
    display.hexshow = 1;
    show("d");
    EXPECT_EQ(window.scroll_count(idc::log_view), 3);
}

// Counts the operations on the log view that reach the window, and the
// calls that make a worker wait for the UI thread in the Qt window.
class CountingWindow : public HeadlessWindow {
public:
    // Counts and then forwards, so the view behaves as usual and its text and runs can still be
    // checked.
    void append(int id, std::string_view bytes, std::optional<Rgb> colour = std::nullopt) override
    {
        ++operations;
        HeadlessWindow::append(id, bytes, colour);
    }
    void set_append_color(int id, Rgb colour) override
    {
        ++operations;
        HeadlessWindow::set_append_color(id, colour);
    }
    void trim_head(int id, int limit, int count) override
    {
        ++operations;
        HeadlessWindow::trim_head(id, limit, count);
    }
    void scroll_to_end(int id) override
    {
        ++operations;
        HeadlessWindow::scroll_to_end(id);
    }
    // The base version is called directly, but a virtual call inside it to one of these overrides
    // would be counted too. The expected count of one relies on there being none.
    void append_chunk(int id, const ViewChunk& chunk) override
    {
        ++operations;
        HeadlessWindow::append_chunk(id, chunk);
    }
    // Returns a value, so the caller has to wait for it; this is why it is counted apart from the
    // operations.
    int text_length(int id) override
    {
        ++waits;
        return HeadlessWindow::text_length(id);
    }
    std::string text(int id) override
    {
        ++waits;
        return HeadlessWindow::text(id);
    }
    int operations = 0;
    int waits = 0;
};

TEST_F(Display, AChunkIsOneOperationWithItsColourRuns)
{
    // Every operation is carried to the UI thread in the Qt window: a chunk
    // of many lines in several colours costs one.
    CountingWindow counting;
    // The order matters: the window is kept for both passes, so its scroll count is 1 after the
    // coloured pass and 2 after the plain one, which is what 2 - colour expects.
    for (int colour : {1, 0}) {
        display.colorlog = colour;
        counting.delete_head(idc::log_view, -1);
        // Cleared after the view is emptied, so that only the work of show_chunk is counted.
        counting.operations = 0;
        const char chunk[] = "a\nb\nc\nError 1\nd\ne\nWarn 2\nf\ng";
        display.show_chunk(counting, reinterpret_cast<const unsigned char*>(chunk), static_cast<int>(sizeof chunk - 1));
        const std::vector<ViewRun> coloured = {
            {black, "a\nb\nc\n"}, {red, "Error 1\n"}, {black, "d\ne\n"}, {blue, "Warn 2\n"}, {black, "f\ng"}};
        const std::vector<ViewRun> plain = {{black, chunk}};
        EXPECT_EQ(counting.runs(idc::log_view), colour ? coloured : plain);
        EXPECT_EQ(counting.operations, 1) << "colour " << colour;
        EXPECT_EQ(counting.scroll_count(idc::log_view), 2 - colour);
    }
}

TEST_F(Display, AChunkNeverWaitsForTheView)
{
    // Every operation of a chunk is queued in the Qt window; one that returns
    // a value would stall the monitor thread once per chunk.
    CountingWindow counting;
    // Beyond the limit from the start, so the first chunk already has something to cut. The
    // display must leave that decision to the window instead of asking for the length.
    counting.append(idc::log_view, std::string(view_limit + 50, 'v'));
    for (int hex : {0, 1}) {
        for (int colour : {0, 1}) {
            display.hexshow = hex;
            display.colorlog = colour;
            const char chunk[] = "boot\r\nError 1\r\nok";
            display.show_chunk(counting, reinterpret_cast<const unsigned char*>(chunk), static_cast<int>(sizeof chunk - 1));
        }
    }
    // Has to come before the next check, whose text_length call is itself counted as a wait.
    EXPECT_EQ(counting.waits, 0);
    EXPECT_LE(counting.text_length(idc::log_view), view_limit + 3 * max_chunk);
}

TEST_F(Display, ViewIsHeldAtItsLimit)
{
    window.append(idc::log_view, std::string(view_limit, 'v'));
    show(std::string(100, 'a'));
    // The length is judged before the new text is added: it was exactly at the limit, not above
    // it, so the 100 characters simply go on top.
    EXPECT_EQ(window.text_length(idc::log_view), view_limit + 100) << "at the limit nothing is deleted";
    show(std::string(100, 'b'));
    // Now the view starts at limit + 100, so three characters are cut for each of the 100 new
    // bytes: limit + 100 - 300 + 100, which is 100 below the limit.
    EXPECT_EQ(window.text_length(idc::log_view), view_limit + 200 - 300);
    EXPECT_EQ(view().substr(0, 3), "vvv");
}

TEST_F(Display, ViewStaysBoundedInHexView)
{
    // A full chunk's hex text is longer than the 3 × n characters deleted for
    // it; the view must not creep beyond its limit chunk after chunk.
    display.hexshow = 1;
    std::string chunk(max_chunk, 'h');
    int longest = 0;
    // Many rounds, because a small excess per chunk shows only once it has added up.
    for (int i = 0; i < 200; ++i) {
        show(chunk);
        longest = std::max(longest, window.text_length(idc::log_view));
    }
    // A view just at its limit may still take the hex text of one full chunk before anything is
    // cut; more than that would mean growth from round to round.
    EXPECT_LE(longest, view_limit + static_cast<int>(hex_view_size(max_chunk)) - 1);
}

TEST_F(Display, HostileBytesStayInTheirBuffers)
{
    struct Case {
        const char* name;
        std::string chunk;
        std::string shown;
    };
    const std::string no_line_end(max_chunk, 'q');
    // Exactly max_chunk bytes with ESC [ included. It is far over the bound for a sequence, so it
    // is shown whole instead of being held back.
    const std::string open_code = "\x1b[" + std::string(max_chunk - 2, '1');
    // The explicit lengths 9 and 4 keep the zero bytes, at which the shown text ends. In the chunk
    // of CRs only the last is treated as a line end and becomes LF; the others stay as they are.
    const Case cases[] = {
        {"a zero byte ends the text shown", std::string("ab\r\n\0cd\r\n", 9), "ab\n"},
        {"a zero byte first", std::string("\0abc", 4), ""},
        {"a full chunk without line end", no_line_end, no_line_end},
        {"ESC [ with no m in a full chunk", open_code, open_code},
        {"a full chunk of CRs", std::string(max_chunk, '\r'), std::string(max_chunk - 1, '\r') + "\n"},
    };
    for (const Case& c : cases) {
        for (int colour : {0, 1}) {
            SetUp();
            display.colorlog = colour;
            window.delete_head(idc::log_view, -1);
            show(c.chunk);
            EXPECT_EQ(view(), c.shown) << c.name;
        }
    }
}

TEST_F(Display, MultiByteCharacterSplitAcrossChunksShowsWhole)
{
    // Two of the three bytes of a character. They must reach the view unchanged and wait there:
    // decoding each chunk by itself would turn both halves into replacement characters.
    show("\xe4\xbd");
    show("\xa0\xe5\xa5\xbd\n");
    // This byte cannot occur in UTF-8, so it is shown as U+FFFD, the bytes EF BF BD. It proves
    // that the check below does see replacement characters where they belong.
    show("\xff\n");
    EXPECT_EQ(view(), "\xe4\xbd\xa0\xe5\xa5\xbd\n\xef\xbf\xbd\n");
}
}  // namespace
