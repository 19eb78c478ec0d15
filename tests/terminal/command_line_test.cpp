// The command line and the quick commands against a real pseudo-terminal:
// the exact bytes that reach the other end, the history, the special
// commands with their status texts and the key file after each send.
#include "terminal/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "tests/conf/key_file_fixture.h"
#include "tests/terminal/pty_peer.h"

namespace {

// Checks what the command line and the quick commands send, byte by byte, on a pseudo-terminal.
// The fixture opens a console on the slave side and reads the other end with port.sent(); press
// and enter pass keys to EditProc4command with one window, console and history, while
// send_at_command takes a quick command by the number of its edit. The test runs in a folder of
// its own, because the key file and the history file are named without a path. Status, log view,
// focus and rates are read back afterwards, and open_console is called again to change between
// text and hex mode.
const char* const help_text =
    "__vantor__:combdrate:new_number;\r\n__vantor__:xcombdrate:new_number\r\n__vantor__:codepage:utf8 | gb2312\r\n";

// The numbers have gaps, 40045 to 40076 and 40082 to 40086, so they are listed and not counted
// through.
const std::vector<int> all_quick_edits = {40035, 40036, 40037, 40038, 40039, 40040, 40041, 40042, 40043, 40044,
                                          40077, 40078, 40079, 40080, 40081, 40087, 40088, 40089, 40090, 40091};

// Built anew for each test, so rates, line ends and history start from their defaults and no case
// sees what another one sent.
class CommandLine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(port.ok());
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        ASSERT_EQ(::chdir(folder.path().c_str()), 0);
        open_console(false);
    }
    // Goes back to the old folder, so that later tests do not run from this test's temporary one.
    void TearDown() override { ASSERT_EQ(::chdir(old_cwd.c_str()), 0); }

    // A console open on the test's port, sending hex pairs as bytes when hex.
    void open_console(bool hex)
    {
        // The send mode is given when the share is made, so changing it takes a new share. Rates
        // and line ends sit in the console itself and survive this.
        console.share = std::make_shared<ConsoleShare>(1, hex);
        console.share->link.fd = port.slave();
    }
    // A descriptor of -1 is what marks the console as closed. The terminal stays open, so a test
    // can still see that nothing arrived on it.
    void close_console() { console.share->link.fd = -1; }
    // Also checks that the key was taken. A case that expects a key to be left alone calls
    // EditProc4command directly.
    void press(CommandKey key) { EXPECT_TRUE(EditProc4command(window, history, console, key)); }
    // Types text into the command line, presses Enter, returns what was sent.
    std::string enter(const std::string& text)
    {
        window.set_text(idc::command_line, text);
        press(CommandKey::enter);
        // Collects the output right away, so that the next check does not find the bytes of this
        // command.
        return port.sent();
    }
    std::string line() { return window.text(idc::command_line); }

    TempFolder folder;
    PtyPeer port;
    HeadlessWindow window;
    ConsoleFront console;
    CommandHistory history;  // fresh for every case, as at program start
    std::string old_cwd;
};

TEST_F(CommandLine, EnterSendsTheTextWithACarriageReturn)
{
    struct Case {
        int hex;
        std::string typed;
        std::string sent;
    };
    // Text is cut at 1025 bytes and still gets its line end. Hex text ends at a zero byte: 41 00
    // 42 sends A and the line end, and 42 is lost. Text without a hex pair sends the line end
    // alone, while a 0x in front and missing blanks do no harm.
    const Case cases[] = {
        {0, "AT", "AT\r"},
        {0, "AT+SSID=!\xE4\xBD\xA0\xE5\xA5\xBD", "AT+SSID=!\xE4\xBD\xA0\xE5\xA5\xBD\r"},
        {0, std::string(1030, 'a'), std::string(1025, 'a') + "\r"},
        {1, "41 54", "AT\r"},
        {1, "41 00 42", "A\r"},
        {1, "no pairs", "\r"},
        {1, "0x41", "A\r"},
        {1, "ff0d80", "\xFF\r\x80\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        open_console(c.hex);
        EXPECT_EQ(enter(c.typed), c.sent);
        EXPECT_EQ(line(), "");
        EXPECT_EQ(window.focus(), idc::command_line);
    }
}

// Fills the port's output until it takes no more; returns how much it took.
std::size_t fill_until_full(int fd)
{
    // The loop ends when a write fails or takes nothing, so the descriptor must be non-blocking: a
    // blocking one would wait here for a reader that never comes.
    const std::string chunk(4096, 'f');
    std::size_t total = 0;
    for (;;) {
        ssize_t n = ::write(fd, chunk.data(), chunk.size());
        if (n > 0) {
            // A write may take just a part of the chunk. The count must be exact, as
            // SlowPeerGetsTheWholeCommand builds its expected bytes from it.
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return total;
    }
}

// The line end chosen for the command line and the one for the quick
// commands, each as exact bytes on the port; hex text gets the command
// line's end after its bytes, a quick command in hex mode none.
TEST_F(CommandLine, EachChosenLineEndIsSentAsItsBytes)
{
    struct Case {
        LineEnd end;
        std::string bytes;
    };
    const Case cases[] = {{LineEnd::cr, "\r"}, {LineEnd::lf, "\n"}, {LineEnd::crlf, "\r\n"}, {LineEnd::none, ""}};
    const int quick = idc::quick_rows[0].left_edit;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end));
        // Set on the console and not on the share, so both choices hold through the two
        // open_console calls of this round.
        console.command_end = c.end;
        console.quick_end = c.end;
        open_console(false);
        EXPECT_EQ(enter("AT+GMR"), "AT+GMR" + c.bytes);
        window.set_text(quick, "AT+QMAC");
        send_at_command(window, console, quick);
        EXPECT_EQ(port.sent(), "AT+QMAC" + c.bytes);
        open_console(true);
        EXPECT_EQ(enter("41 54"), "AT" + c.bytes);
        window.set_text(quick, "41 54");
        send_at_command(window, console, quick);
        // The same bytes for each choice: in hex mode the quick command's line end is not added,
        // not even CR LF.
        EXPECT_EQ(port.sent(), "AT");
    }
}

TEST_F(CommandLine, SlowPeerGetsTheWholeCommand)
{
    // The port is full when Enter is pressed: the command goes out in parts
    // as the module side reads, none of it lost.
    const std::size_t queued = fill_until_full(port.slave());
    // The longest text the command line sends uncut, so a missing byte can only come from the full
    // port.
    const std::string typed(1025, 'a');
    // The filler was queued first and has to come out first, followed by the command in one piece.
    const std::string expected = std::string(queued, 'f') + typed + "\r";
    std::string got;
    // The reader must be running before Enter is pressed, since the port has no room until
    // somebody reads. It alone touches got until the join.
    std::thread module([&] {
        // If bytes are lost, the expected size is never reached. The deadline then ends the
        // thread, and the comparison fails instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
            // Small reads with pauses keep the port nearly full throughout.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pollfd p{port.master(), POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            ssize_t n = ::read(port.master(), buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
    });
    window.set_text(idc::command_line, typed);
    press(CommandKey::enter);
    module.join();
    // Compared with == inside EXPECT_TRUE, so that a failure prints the two sizes and not
    // thousands of bytes.
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes arrived";
}

TEST_F(CommandLine, StalledPortDoesNotHoldTheWindow)
{
    // Nobody reads the module side: each way of sending gives up after its
    // bound instead of freezing the window for good.
    fill_until_full(port.slave());
    // Far longer than a send should take: the case proves that sending gives up, not after how
    // long.
    const auto generous = std::chrono::seconds(30);
    auto start = std::chrono::steady_clock::now();
    window.set_text(idc::command_line, "AT");
    press(CommandKey::enter);
    EXPECT_LT(std::chrono::steady_clock::now() - start, generous);
    // The line is emptied even though the port took nothing, just as after a normal send.
    EXPECT_EQ(line(), "");

    start = std::chrono::steady_clock::now();
    window.set_text(40035, "AT");
    EXPECT_EQ(send_at_command(window, console, 40035), -1) << "no key file here";
    EXPECT_LT(std::chrono::steady_clock::now() - start, generous);
}

TEST_F(CommandLine, NothingIsSentForAnEmptyLine)
{
    // Not even a line end goes out, and the empty line leaves nothing for Up to bring back.
    EXPECT_EQ(enter(""), "");
    press(CommandKey::up);
    EXPECT_EQ(line(), "");
}

TEST_F(CommandLine, ClosedPortChangesNothing)
{
    close_console();
    window.set_text(idc::status, "就绪!");
    // An ordinary command, a valid special command and the bare prefix that would print the help:
    // with the port closed none of them acts, and the typed text stays in the line.
    for (const char* typed : {"AT", "__vantor__:combdrate:9600", "__vantor__:"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(enter(typed), "");
        EXPECT_EQ(line(), typed);
    }
    EXPECT_EQ(console.rates.com_bdrate, 115200);
    EXPECT_EQ(window.text(idc::status), "就绪!");
    EXPECT_EQ(window.text(idc::log_view), "");
}

TEST_F(CommandLine, HexBoxTickedWhileOpenKeepsTextMode)
{
    // The console takes the box's state only when it opens the port.
    window.set_check(idc::hex_send, BST_CHECKED);
    // Still sent as the two characters 4 and 1; in hex mode it would be the single byte A.
    EXPECT_EQ(enter("41"), "41\r");
    window.set_text(idc::quick_rows[0].left_edit, "41");
    send_at_command(window, console, idc::quick_rows[0].left_edit);
    EXPECT_EQ(port.sent(), "41\r\n");
}

TEST_F(CommandLine, UpBeforeAnySendGivesTheEmptyText)
{
    // Text typed but not sent is given up as well: Up replaces it with the empty history entry.
    window.set_text(idc::command_line, "typed");
    press(CommandKey::up);
    EXPECT_EQ(line(), "");
}

TEST_F(CommandLine, UpRecallsTheLastCommand)
{
    enter("AT+RST");
    enter("AT");
    press(CommandKey::up);
    EXPECT_EQ(line(), "AT");
    // Position 2 is the end of AT, so typing goes on behind the recalled text.
    EXPECT_EQ(window.selection_start(idc::command_line), 2);
    EXPECT_EQ(window.focus(), idc::command_line);
    EXPECT_EQ(port.sent(), "") << "recalling sends nothing";
}

// In hex mode Up gives the hex text back as typed, so that Enter sends the
// same bytes again (the decoded text, sent as hex, would be other bytes).
TEST_F(CommandLine, UpInHexModeRecallsTheHexTextAndEnterSendsTheSameBytes)
{
    open_console(1);
    // 41 54 2B is AT+ and 51 4D 41 43 is QMAC; the carriage return is added behind the decoded
    // bytes.
    EXPECT_EQ(enter("41 54 2B 51 4D 41 43"), "AT+QMAC\r");
    press(CommandKey::up);
    EXPECT_EQ(line(), "41 54 2B 51 4D 41 43");
    EXPECT_EQ(enter(line()), "AT+QMAC\r");
    EXPECT_EQ(enter("41 54"), "AT\r");
    press(CommandKey::up);
    EXPECT_EQ(line(), "41 54");
}

TEST_F(CommandLine, DownEmptiesTheLineAndKeepsTheHistory)
{
    enter("AT+GMR");
    // Down throws the unsent text away and does not keep it: the Up that follows gives the last
    // command sent.
    window.set_text(idc::command_line, "half typed");
    press(CommandKey::down);
    EXPECT_EQ(line(), "");
    press(CommandKey::up);
    EXPECT_EQ(line(), "AT+GMR");
}

TEST_F(CommandLine, UpAndDownWalkThroughTheHistory)
{
    struct Case {
        const char* name;
        int hex;
        std::vector<std::string> entered;
        std::string keys;  // u: Up, d: Down
        std::vector<std::string> shown;  // the line after each key
    };
    // Up at the oldest line stays there, and Down past the newest empties the line: u, u, d, d, u
    // over three commands shows GMR, RST, GMR, empty, GMR. In the last case the first Up gives the
    // last command sent, AT+GMR, although a special command was entered after it; the next Up then
    // starts at the newest kept line, which is the special one.
    const Case cases[] = {
        {"newest first, stops at the oldest", 0, {"AT", "AT+RST", "AT+GMR"}, "uuuu",
         {"AT+GMR", "AT+RST", "AT", "AT"}},
        {"down goes back, then empties", 0, {"AT", "AT+RST", "AT+GMR"}, "uuddu",
         {"AT+GMR", "AT+RST", "AT+GMR", "", "AT+GMR"}},
        {"neighbours once", 0, {"AT", "AT+RST", "AT+RST", "AT+RST"}, "uuu", {"AT+RST", "AT", "AT"}},
        {"hex mode: the hex text as typed", 1, {"41 54", "41 00 42"}, "uuu", {"41 00 42", "41 54", "41 54"}},
        {"special commands take part", 0, {"AT+GMR", "__vantor__:combdrate:9600"}, "uuu",
         {"AT+GMR", "__vantor__:combdrate:9600", "AT+GMR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's history is left aside here, as it would carry the lines of one case into
        // the next.
        CommandHistory fresh;
        open_console(c.hex);
        for (const std::string& line : c.entered) {
            window.set_text(idc::command_line, line);
            EditProc4command(window, fresh, console, CommandKey::enter);
        }
        // Throws away what the entered commands sent, so that the check below sees the walk alone.
        port.sent();
        std::vector<std::string> shown;
        for (char key : c.keys) {
            EditProc4command(window, fresh, console, key == 'u' ? CommandKey::up : CommandKey::down);
            shown.push_back(line());
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(port.sent(), "") << "walking sends nothing";
    }
}

TEST_F(CommandLine, EnterStartsTheWalkAgain)
{
    enter("AT");
    enter("AT+RST");
    press(CommandKey::up);
    press(CommandKey::up);
    // Sending the recalled AT makes it the newest line again, with AT+RST behind it. The next Up
    // must begin there and not go on from the old place in the walk.
    EXPECT_EQ(enter(line()), "AT\r");
    press(CommandKey::up);
    EXPECT_EQ(line(), "AT");
    press(CommandKey::up);
    EXPECT_EQ(line(), "AT+RST");
}

TEST_F(CommandLine, HistoryOutlivesTheProgram)
{
    // Ties the history to the file before the first command, so that the lines entered below are
    // written to it.
    keep_command_history(history, "quellport.history");
    enter("AT+RST");
    enter("__vantor__:combdrate:9600");
    // Changes the mode halfway: hex text is kept as typed, in the same file and order as plain
    // commands.
    open_console(1);
    enter("41 54");
    EXPECT_EQ(read_file("quellport.history"),
              "# quellport command history, oldest first\nAT+RST\n__vantor__:combdrate:9600\n41 54\n");

    // A second history read from the same file plays the next program run.
    CommandHistory next_run;
    keep_command_history(next_run, "quellport.history");
    // Here the first Up may land on any kind of kept line, special ones included, because this run
    // has no last command sent that would come first.
    for (const char* expected : {"41 54", "__vantor__:combdrate:9600", "AT+RST"}) {
        EditProc4command(window, next_run, console, CommandKey::up);
        EXPECT_EQ(line(), expected) << "nothing sent yet in this run: the kept lines from the newest";
    }
    close_console();
    window.set_text(idc::command_line, "AT+GMR");
    EditProc4command(window, next_run, console, CommandKey::enter);
    EXPECT_EQ(next_run.recent.size(), 3u) << "a line not sent is not kept";
}

TEST_F(CommandLine, SearchFindsOlderLinesAndTakesOneWithEnter)
{
    // Newest first the lines are AT+RST, AT+CWMODE=1, AT+GMR and AT+CWLAP, so CW finds the second
    // and then the fourth.
    for (const char* typed : {"AT+CWLAP", "AT+GMR", "AT+CWMODE=1", "AT+RST"}) enter(typed);
    // Set so that the case can tell whether the search gives the status line back when it ends.
    window.set_text(idc::status, "已打开串口！");
    window.set_text(idc::command_line, "half");
    press(CommandKey::search);
    EXPECT_EQ(window.text(idc::status), "历史搜索：（Ctrl+R 更早的，Enter 取用，Esc 取消）");
    // Opening the search leaves the line alone; it changes with the first match.
    EXPECT_EQ(line(), "half");
    EXPECT_TRUE(command_line_typed(window, history, "CW"));
    EXPECT_EQ(line(), "AT+CWMODE=1");
    EXPECT_EQ(window.text(idc::status), "历史搜索：CW（Ctrl+R 更早的，Enter 取用，Esc 取消）");
    press(CommandKey::search);
    EXPECT_EQ(line(), "AT+CWLAP");
    // There is nothing older than AT+CWLAP: the status reports it, and the line keeps the last
    // match so that it can still be taken.
    press(CommandKey::search);
    EXPECT_EQ(window.text(idc::status), "历史搜索：CW（无匹配）");
    EXPECT_EQ(line(), "AT+CWLAP");
    press(CommandKey::enter);
    EXPECT_EQ(line(), "AT+CWLAP");
    // 8 is the length of AT+CWLAP, so the cursor is at the end.
    EXPECT_EQ(window.selection_start(idc::command_line), 8);
    EXPECT_EQ(window.text(idc::status), "已打开串口！") << "the status line says again what it said";
    EXPECT_EQ(port.sent(), "") << "Enter takes the line; the next Enter sends it";
    // False tells the caller that no search is running and that the typed text belongs to the line
    // itself.
    EXPECT_FALSE(command_line_typed(window, history, "x"));
    EXPECT_EQ(enter(line()), "AT+CWLAP\r");
}

TEST_F(CommandLine, EscLeavesTheSearchWithTheLineAsItWas)
{
    enter("AT+GMR");
    window.set_text(idc::command_line, "half typed");
    press(CommandKey::search);
    command_line_typed(window, history, "GM");
    EXPECT_EQ(line(), "AT+GMR");
    // While a search runs, Backspace shortens the query and not the line. GM becomes G, as the
    // status shows.
    EXPECT_TRUE(EditProc4command(window, history, console, CommandKey::erase));
    EXPECT_EQ(window.text(idc::status), "历史搜索：G（Ctrl+R 更早的，Enter 取用，Esc 取消）");
    // A report that comes in meanwhile stays.
    window.set_text(idc::status, "重设串口默认波特率为9600!");
    // Esc puts back the text from before the search. The status is put back only while it still
    // shows the search; a newer report in its place is left there.
    press(CommandKey::escape);
    EXPECT_EQ(line(), "half typed");
    EXPECT_EQ(window.text(idc::status), "重设串口默认波特率为9600!");
    EXPECT_FALSE(EditProc4command(window, history, console, CommandKey::erase)) << "Backspace is the line's own again";
}

TEST_F(CommandLine, UpOrAnotherKeyEndsTheSearchWithItsLine)
{
    enter("AT+RST");
    enter("AT+GMR");
    press(CommandKey::search);
    command_line_typed(window, history, "RST");
    // Up first ends the search, which takes AT+RST, and then acts as usual: it recalls the last
    // command sent, so AT+RST is replaced at once.
    press(CommandKey::up);
    EXPECT_EQ(line(), "AT+GMR") << "the search took its line, Up walks from the last command";
    press(CommandKey::search);
    command_line_typed(window, history, "RST");
    // Ends the search without a key of its own, as for any other key: the match stays in the line
    // and the search is no longer active.
    end_command_search(window, history);
    EXPECT_EQ(line(), "AT+RST");
    EXPECT_FALSE(history.search.active());
}

TEST_F(CommandLine, EscapeIsSwallowed)
{
    window.set_text(idc::command_line, "keep");
    // press expects the key to be taken. Without a search there is nothing to cancel, so the typed
    // text stays.
    press(CommandKey::escape);
    EXPECT_EQ(line(), "keep");
    EXPECT_EQ(port.sent(), "");
}

TEST_F(CommandLine, SpecialCommands)
{
    const std::string unchanged = "状态";
    struct Case {
        std::string typed;
        std::string status;
        int com_rate;
        int download_rate;
        std::string log;  // the log view afterwards
    };
    // A number is read as far as it goes: abc gives 0, and " -1x" gives -1, which the status shows
    // unsigned as 4294967295. Each rate command leaves the other rate alone. A code page that is
    // set empties the log view; an unknown code page name changes nothing and prints no help,
    // whereas an unknown command or the bare prefix adds the help text.
    const Case cases[] = {
        {"__vantor__:combdrate:38400", "重设串口默认波特率为38400!", 38400, 2000000, "log"},
        {"__vantor__:combdrate:abc", "重设串口默认波特率为0!", 0, 2000000, "log"},
        {"__vantor__:combdrate: -1x", "重设串口默认波特率为4294967295!", -1, 2000000, "log"},
        {"__vantor__:xcombdrate:921600", "重设下载串口默认波特率为921600!", 115200, 921600, "log"},
        {"__vantor__:codepage:UTF8", "重设串口显示编码为utf-8!", 115200, 2000000, ""},
        {"__vantor__:codepage:gb2312", "重设串口显示编码为gb2312!", 115200, 2000000, ""},
        {"__vantor__:codepage:utf-8", unchanged, 115200, 2000000, "log"},
        {"__vantor__:", unchanged, 115200, 2000000, std::string("log") + help_text},
        {"__vantor__:reboot", unchanged, 115200, 2000000, std::string("log") + help_text},
    };
    // Gives Up a known command to recall, to tell after each case that the special command did not
    // take its place.
    enter("AT+GMR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        console.rates = {};
        // Setting the code page empties the view too, so each case starts with exactly "log" in it
        // and not with what the last one left.
        window.set_code_page(idc::log_view, CodePage::utf8);
        window.append(idc::log_view, "log");
        window.set_text(idc::status, unchanged);
        // Takes the focus away, so that the check below proves that Enter brings it back.
        window.set_focus(0);

        EXPECT_EQ(enter(c.typed), "") << "a special command sends nothing";
        EXPECT_EQ(window.text(idc::status), c.status);
        EXPECT_EQ(console.rates.com_bdrate, c.com_rate);
        EXPECT_EQ(console.rates.xcom_bdrate, c.download_rate);
        EXPECT_EQ(window.text(idc::log_view), c.log);
        // Unlike a sent command, a special one stays in the line after Enter.
        EXPECT_EQ(line(), c.typed);
        EXPECT_EQ(window.focus(), idc::command_line);
        press(CommandKey::up);
        EXPECT_EQ(line(), "AT+GMR") << "the history is not touched";
    }
}

TEST_F(CommandLine, CodePageCommandSetsTheLogViewDecoding)
{
    // The bytes C4 E3 and BA C3 are the two characters in GB2312. The second switch empties the
    // view, so just the UTF-8 character is found there afterwards.
    enter("__vantor__:codepage:gb2312");
    window.append(idc::log_view, "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(window.text(idc::log_view), "你好");
    enter("__vantor__:codepage:utf8");
    window.append(idc::log_view, "\xE4\xBD\xA0");
    EXPECT_EQ(window.text(idc::log_view), "你");
}

TEST_F(CommandLine, HelpTextScrollsTheLogView)
{
    // Compared as a difference, so scrolls from before do not matter.
    int before = window.scroll_count(idc::log_view);
    enter("__vantor__:help");
    EXPECT_EQ(window.scroll_count(idc::log_view), before + 1);
}

TEST_F(CommandLine, PrefixIsCaseSensitive)
{
    // A prefix in capitals is ordinary text: it goes out on the port with its line end and changes
    // no rate.
    EXPECT_EQ(enter("__VANTOR__:combdrate:1"), "__VANTOR__:combdrate:1\r");
    EXPECT_EQ(console.rates.com_bdrate, 115200);
}

// What the special commands and the search say, in a window of each
// language: the numbers and the typed text as they are.
TEST_F(CommandLine, StatusTextsAreInTheWindowsLanguage)
{
    struct Case {
        const char* typed;
        const char* zh;
        const char* en;
    };
    const Case cases[] = {
        {"__vantor__:combdrate:38400", "重设串口默认波特率为38400!", "Console rate set to 38400!"},
        {"__vantor__:combdrate: -1x", "重设串口默认波特率为4294967295!", "Console rate set to 4294967295!"},
        {"__vantor__:xcombdrate:921600", "重设下载串口默认波特率为921600!", "Download rate set to 921600!"},
        {"__vantor__:codepage:UTF8", "重设串口显示编码为utf-8!", "View encoding set to utf-8!"},
        {"__vantor__:codepage:gb2312", "重设串口显示编码为gb2312!", "View encoding set to gb2312!"},
    };
    // Kept for the search further down, which looks for its first Chinese character in both
    // languages.
    enter("AT+SSID=网络");
    for (Language language : {Language::zh, Language::en}) {
        // The window alone carries the language; history and console are the same in both rounds.
        HeadlessWindow w(language);
        const auto in = [language](const char* zh, const char* en) { return language == Language::en ? en : zh; };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            w.set_text(idc::command_line, c.typed);
            EXPECT_TRUE(EditProc4command(w, history, console, CommandKey::enter));
            EXPECT_EQ(w.text(idc::status), in(c.zh, c.en));
        }
        EXPECT_TRUE(EditProc4command(w, history, console, CommandKey::search));
        command_line_typed(w, history, "网");
        EXPECT_EQ(w.text(idc::status), in("历史搜索：网（Ctrl+R 更早的，Enter 取用，Esc 取消）",
                                          "History search: 网 (Ctrl+R: older, Enter: take, Esc: cancel)"));
        // Makes a query that no kept line holds, which brings up the second form of the search
        // text. The typed part stays untranslated.
        command_line_typed(w, history, "x");
        EXPECT_EQ(w.text(idc::status), in("历史搜索：网x（无匹配）", "History search: 网x (no match)"));
        EXPECT_TRUE(EditProc4command(w, history, console, CommandKey::escape));
        // The report of the last special command in the table, put back when the search is
        // cancelled.
        EXPECT_EQ(w.text(idc::status), in("重设串口显示编码为gb2312!", "View encoding set to gb2312!"))
            << "the status line as it was";
    }
}

// A log view that refuses every code page; the headless view accepts both.
class RefusingWindow : public HeadlessWindow {
public:
    using HeadlessWindow::HeadlessWindow;
    bool set_code_page(int, CodePage) override { return false; }
};

TEST_F(CommandLine, RefusedCodePageIsReported)
{
    RefusingWindow refusing, english(Language::en);
    for (const char* typed : {"__vantor__:codepage:utf8", "__vantor__:codepage:GB2312"}) {
        // Both windows run the same command, so the failure is checked in either language and for
        // either code page.
        for (RefusingWindow* w : {&refusing, &english}) {
            w->set_text(idc::command_line, typed);
            EditProc4command(*w, history, console, CommandKey::enter);
        }
        EXPECT_EQ(refusing.text(idc::status), "重设串口显示编码失败!");
        EXPECT_EQ(english.text(idc::status), "Cannot set the view encoding!");
    }
}

// Has one key for each outcome: 40035 holds another text and gets rewritten, 40036 already holds
// AT, and 40037 has no key, just a remark.
const std::string quick_file = "[ATCOMMAND]\nATCMD_40035=old\nATCMD_40036=AT\n# no key for 40037\n";

TEST_F(CommandLine, QuickCommandsSendAndRemember)
{
    struct Case {
        int hex;
        int edit;
        std::string typed;
        std::string sent;
        int result;
        std::string file;  // the key file afterwards
    };
    const std::string long_text(1030, 'b');
    // In hex mode the text is stored as typed, even when the bytes end at a zero or none are sent.
    // A text equal to the stored one gives 0, a slot without a key is sent but gives -1, and an
    // empty edit sends nothing and keeps the old value. The 1030 characters go out as 1022 plus CR
    // LF, 1024 bytes, and are not stored.
    const Case cases[] = {
        {0, 40035, "AT", "AT\r\n", 0, "[ATCOMMAND]\nATCMD_40035=AT\nATCMD_40036=AT\n# no key for 40037\n"},
        {1, 40035, "41 54", "AT", 0, "[ATCOMMAND]\nATCMD_40035=41 54\nATCMD_40036=AT\n# no key for 40037\n"},
        {1, 40035, "41 00 42", "A", 0, "[ATCOMMAND]\nATCMD_40035=41 00 42\nATCMD_40036=AT\n# no key for 40037\n"},
        {1, 40035, "no pairs", "", 0, "[ATCOMMAND]\nATCMD_40035=no pairs\nATCMD_40036=AT\n# no key for 40037\n"},
        {0, 40036, "AT", "AT\r\n", 0, quick_file},
        {0, 40037, "AT+Z", "AT+Z\r\n", -1, quick_file},
        {0, 40035, "", "", 0, quick_file},
        {0, 40035, long_text, std::string(1022, 'b') + "\r\n", -1, quick_file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Written again for each case, since a send may have changed it and the expected file
        // starts from this text.
        write_file("quellport.conf", quick_file);
        open_console(c.hex);
        window.set_text(c.edit, c.typed);
        EXPECT_EQ(send_at_command(window, console, c.edit), c.result);
        EXPECT_EQ(port.sent(), c.sent);
        EXPECT_EQ(read_file("quellport.conf"), c.file);
        EXPECT_EQ(window.text(c.edit), c.typed) << "the edit keeps its text";
    }
}

TEST_F(CommandLine, QuickCommandKeepsTheLineEndsOfAKeyFileFromAnotherSystem)
{
    // Just the value is replaced, the CR LF around it stays. The second send compares AT with a
    // stored line ending in CR: the CR must not count as part of the value, or the file would be
    // changed for nothing.
    const std::string crlf_file = "[ATCOMMAND]\r\nATCMD_40035=old\r\nATCMD_40036=AT\r\n";
    write_file("quellport.conf", crlf_file);
    window.set_text(40035, "AT+GMR");
    EXPECT_EQ(send_at_command(window, console, 40035), 0);
    EXPECT_EQ(read_file("quellport.conf"), "[ATCOMMAND]\r\nATCMD_40035=AT+GMR\r\nATCMD_40036=AT\r\n");
    window.set_text(40036, "AT");
    EXPECT_EQ(send_at_command(window, console, 40036), 0);
    EXPECT_EQ(read_file("quellport.conf"), "[ATCOMMAND]\r\nATCMD_40035=AT+GMR\r\nATCMD_40036=AT\r\n")
        << "the same text on a CR LF line is unchanged";
}

TEST_F(CommandLine, QuickCommandWithoutKeyFileIsSentOnly)
{
    window.set_text(40040, "AT+WPRT=?");
    // The -1 speaks of the missing key file; the command itself has gone out, as the next check
    // shows.
    EXPECT_EQ(send_at_command(window, console, 40040), -1);
    EXPECT_EQ(port.sent(), "AT+WPRT=?\r\n");
    EXPECT_TRUE(folder.entries().empty()) << "no key file is created";
}

TEST_F(CommandLine, QuickCommandOnClosedPortDoesNothing)
{
    write_file("quellport.conf", quick_file);
    close_console();
    window.set_text(40035, "AT+Z");
    // The slot has a key here, so the unchanged file shows that a closed port stops the
    // remembering as well as the sending.
    EXPECT_EQ(send_at_command(window, console, 40035), -1);
    EXPECT_EQ(port.sent(), "");
    EXPECT_EQ(read_file("quellport.conf"), quick_file);
}

TEST_F(CommandLine, LoadFillsTheSlotsThatHaveKeys)
{
    // The same key stands in another section first and must not be taken from there. The lines of
    // the right section end in CR LF, and no CR may reach the edits.
    write_file("quellport.conf", "[OTHER]\nATCMD_40035=wrong\n[ATCOMMAND]\r\nATCMD_40036=AT+GMR\r\nATCMD_40091=reboot\r\n");
    load_atcmd_form_conf(window);
    for (int edit : all_quick_edits) {
        SCOPED_TRACE(edit);
        std::string expected = edit == 40036 ? "AT+GMR" : edit == 40091 ? "reboot" : "";
        EXPECT_EQ(window.text(edit), expected);
    }
}

TEST_F(CommandLine, LoadWithoutKeyFileLeavesTheSlotsEmpty)
{
    load_atcmd_form_conf(window);
    // Loading without the file is no error: the slots just stay empty.
    for (int edit : all_quick_edits) EXPECT_EQ(window.text(edit), "") << edit;
}

std::string shipped_key_file()
{
    return read_file(QUELLPORT_SHIPPED_KEY_FILE);
}

TEST_F(CommandLine, ShippedKeyFileFillsEverySlot)
{
    write_file("quellport.conf", shipped_key_file());
    load_atcmd_form_conf(window);
    // Fails as soon as the shipped file lacks a key for one of the twenty slots or leaves its
    // value empty.
    for (int edit : all_quick_edits) EXPECT_NE(window.text(edit), "") << edit;
}

TEST_F(CommandLine, EverySlotIsRememberedAcrossStarts)
{
    // Twenty commands of some 40 characters make a key file well beyond
    // 1 KiB; every one must still be remembered.
    write_file("quellport.conf", shipped_key_file());
    for (int edit : all_quick_edits) {
        // The slot number is part of the text, so a value stored under the wrong key would show.
        window.set_text(edit, "AT+WJOIN=!" + std::to_string(edit) + "_a_rather_long_network_name");
        // ASSERT ends the test at the first slot that cannot be stored, since the later checks
        // would only repeat that failure.
        ASSERT_EQ(send_at_command(window, console, edit), 0) << edit;
    }
    port.sent();
    // Makes sure that the file really has grown past 1 KiB; otherwise the case would prove nothing
    // about long files.
    EXPECT_GT(read_file("quellport.conf").size(), 1024u);

    HeadlessWindow next_start;
    load_atcmd_form_conf(next_start);
    for (int edit : all_quick_edits)
        EXPECT_EQ(next_start.text(edit), "AT+WJOIN=!" + std::to_string(edit) + "_a_rather_long_network_name");
}

}  // namespace
