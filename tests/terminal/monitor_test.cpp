// The serial monitor thread against a module played byte by byte on a
// pseudo-terminal: exact chunks, the AT lock, a hung-up line, the download
// hand-off. The simulator-driven runs are in console_e2e_test.cpp.
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>

#include <cstring>
#include <memory>
#include <shared_mutex>

#include "serial/terminal_port.h"
#include "terminal/command_line.h"
#include "terminal/port_list.h"
#include "tests/support/hex_view_lines.h"
#include "tests/terminal/monitor_fixture.h"

namespace {
using namespace monitor_test;

class Monitor : public MonitorFixture {
public:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        fill_comlist(window);
    }
    PtyPort port{"ttyS4"};  // COM5
};

TEST_F(Monitor, ConsoleLinesArriveColouredAndTheCloseTakesOnePoll)
{
    window.set_check(idc::colour_log, BST_CHECKED);
    open();
    EXPECT_EQ(share().comnum, 5);
    EXPECT_EQ(share().comused, 1);
    EXPECT_GE(share().link.fd, 0);
    expect_top_bar_open(true);

    port.send("boot\r\nwifi Error 3\r\n");
    ASSERT_TRUE(view_is("boot\nwifi Error 3\n"));
    port.send("\x1b[33mWARN\x1b[0m low");
    ASSERT_TRUE(view_is("boot\nwifi Error 3\nWARN low"));
    port.send(" memory\r\nok\r\n");
    ASSERT_TRUE(view_is("boot\nwifi Error 3\nWARN low memory\nok\n"));
    EXPECT_EQ(window.runs(idc::log_view),
              (std::vector<ViewRun>{{black, "boot\n"}, {red, "wifi Error 3\n"}, {rgb(170, 85, 0), "WARN"}, {black, " low memory\nok\n"}}))
        << "a line the module coloured shows its colours, no keyword's";

    EXPECT_LT(close_port(), one_poll_bound);
    EXPECT_EQ(window.text(idc::status), closed_text);
    EXPECT_EQ(share().link.fd, -1);
    EXPECT_EQ(share().comused, 0);
    expect_top_bar_open(false);
}

TEST_F(Monitor, HexViewShowsTheBytesAsTheyCame)
{
    window.set_check(idc::hex_show, BST_CHECKED);
    window.set_check(idc::colour_log, BST_CHECKED);
    open();
    port.send("a\r\n\x1b[0m");
    ASSERT_TRUE(view_is(hex_view_lines("a\r\n\x1b[0m")));
    EXPECT_TRUE(session->settings.hex_show);
    EXPECT_EQ(window.runs(idc::log_view).size(), 1u);
    close_port();
}

TEST_F(Monitor, LogHoldsTheExactBytesWithAStampPerLine)
{
    window.set_check(idc::save_log, BST_CHECKED);
    window.set_check(idc::colour_log, BST_CHECKED);
    open();
    port.send("ab\r\ncd");
    ASSERT_TRUE(view_is("ab\ncd"));
    port.send("ef\n");
    ASSERT_TRUE(view_is("ab\ncdef\n"));
    auto before_third = std::chrono::system_clock::now();
    port.send("\x1b[31mgh Error\r\n");
    ASSERT_TRUE(view_is("ab\ncdef\ngh Error\n"));
    port.send("ij");
    ASSERT_TRUE(view_is("ab\ncdef\ngh Error\nij"));
    close_port();

    std::string log = read_file("logs/w600_com5.log");
    EXPECT_EQ(std::regex_replace(log, stamp, "<S>"), "<S>ab\r\n<S>cdef\n<S>\x1b[31mgh Error\r\n<S>ij");
    // The stamp of a line that begins a chunk carries the time of that chunk.
    std::vector<std::string> stamps;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), stamp); it != std::sregex_iterator(); ++it)
        stamps.push_back(it->str());
    ASSERT_EQ(stamps.size(), 4u);
    std::time_t t = std::chrono::system_clock::to_time_t(before_third);
    std::tm local{};
    localtime_r(&t, &local);
    char floor[32];
    std::strftime(floor, sizeof floor, "<%Y.%m.%d %H:%M:%S", &local);
    EXPECT_GE(stamps[2], floor);
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
}

// The log and view switches ticked while the port is open take effect from
// the next byte, as the window passes each change on.
TEST_F(Monitor, SwitchesChangedWhileOpenTakeEffectFromTheNextByte)
{
    open();
    const auto tick = [&](int id, bool on) {
        window.set_check(id, on ? BST_CHECKED : 0);
        ASSERT_TRUE(console.front.switch_changed(id, on));
    };
    port.send("a\r\n");
    ASSERT_TRUE(view_is("a\n"));

    tick(idc::hex_show, true);
    tick(idc::save_log, true);
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists("logs/w600_com5.log"); })) << "the log opens at once";
    port.send("b\r\n");
    ASSERT_TRUE(view_is("a\n" + hex_view_lines("b\r\n")));

    tick(idc::hex_show, false);
    tick(idc::colour_log, true);
    port.send("c Error\r\n");
    ASSERT_TRUE(view_is("a\n" + hex_view_lines("b\r\n") + "c Error\n"));
    EXPECT_EQ(window.runs(idc::log_view).back(), (ViewRun{red, "c Error\n"}));

    tick(idc::save_log, false);
    port.send("d\r\n");
    ASSERT_TRUE(view_is("a\n" + hex_view_lines("b\r\n") + "c Error\nd\n"));
    close_port();
    EXPECT_EQ(stamps_as_s(read_file("logs/w600_com5.log")), "<S>b\r\n<S>c Error\r\n")
        << "the log holds what came while it was on";
}

// With the local echo on, a line sent shows in the console before what the
// module answers, on a line of its own, marked and in its own colour, and
// goes into the log marked so; with it off nothing is added.
TEST_F(Monitor, TheLocalEchoShowsEachLineSentBeforeItsAnswer)
{
    window.set_check(idc::save_log, BST_CHECKED);
    open();
    port.send("boot>");
    ASSERT_TRUE(view_is("boot>"));
    console.front.echo = true;
    console.front.echo_sent("AT+GMR");
    port.send("+OK=1.0\r\n");
    ASSERT_TRUE(view_is("boot>\n> AT+GMR\n+OK=1.0\n"));
    const std::vector<ViewRun> runs = window.runs(idc::log_view);
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[1], (ViewRun{sent_colour, "\n> AT+GMR\n"})) << "the module's text goes on in its own colour";
    console.front.echo = false;
    console.front.echo_sent("AT+RST");
    port.send("ok\r\n");
    ASSERT_TRUE(view_is("boot>\n> AT+GMR\n+OK=1.0\nok\n"));
    close_port();
    EXPECT_EQ(stamps_as_s(read_file("logs/w600_com5.log")), "<S>boot>\r\n<S>> AT+GMR\r\n<S>+OK=1.0\r\n<S>ok\r\n");
}

class MonitorLineLoss : public Monitor, public ::testing::WithParamInterface<LineLoss<Monitor>> {};

TEST_P(MonitorLineLoss, TheThreadWaitsForTheDeviceWithoutSpinning)
{
    window.set_check(idc::save_log, BST_CHECKED);
    open();
    port.send("hello\n");
    ASSERT_TRUE(view_is("hello\n"));
    if (int error = GetParam().lose(*this)) GTEST_SKIP() << std::strerror(error);
    ASSERT_TRUE(wait_until([&] { return status_count(read_failed_text) > 0; }));
    if (GetParam().device_stays) {
        ASSERT_TRUE(wait_until([&] { return window.text(idc::status) == reconnected_text; }));
        expect_top_bar_open(true);
        port.send("again\n");
        ASSERT_TRUE(view_is("hello\nagain\n"));
    } else {
        expect_waiting();
        expect_no_spin(waiting_text);
    }
    EXPECT_LT(close_port(), one_poll_bound);
    expect_top_bar_open(false);
    EXPECT_EQ(share().comused, 0);
    if (GetParam().device_stays) {
        EXPECT_EQ(stamps_as_s(read_file("logs/w600_com5.log")), "<S>hello\n<S>again\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MonitorLineLoss,
    ::testing::Values(
        // The slave side then reports readiness and fails every read. The
        // entry goes too, as a USB adapter's node does: a link left behind
        // would lead to the next pseudo-terminal given that number.
        LineLoss<Monitor>{"Unplugged",
                          [](Monitor& m) {
                              m.port.unplug();
                              std::filesystem::remove(m.port.link());
                              return 0;
                          },
                          false},
        LineLoss<Monitor>{"HungUp", [](Monitor& m) { return hang_up(m.port.slave_path()); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the console says as it opens, loses its adapter and closes, and the
// box for a press without a port, in a window of each language.
struct ConsoleSays {
    Language language;
    std::vector<std::string> statuses;
    std::string no_port_box;
};

void PrintTo(const ConsoleSays& c, std::ostream* os)
{
    *os << (c.language == Language::en ? "en" : "zh");
}

class MonitorLanguage : public MonitorFixture, public ::testing::WithParamInterface<ConsoleSays> {
public:
    MonitorLanguage() : MonitorFixture(GetParam().language) {}
    PtyPort port{"ttyS4"};  // COM5
};

TEST_P(MonitorLanguage, StatusTextsAndBoxesAreInTheWindowsLanguage)
{
    fill_comlist(window);
    open();
    port.unplug();
    std::filesystem::remove(port.link());
    ASSERT_TRUE(wait_until([&] { return status_updates() == 3; }));
    close_port();
    std::lock_guard lock(mutex);
    EXPECT_EQ(statuses, GetParam().statuses);

    window.port_list_reset(idc::port_list);
    session = session_of_press(window, console);
    com_thread_entry(window, *session);
    EXPECT_EQ(window.message_boxes(), std::vector<std::string>{GetParam().no_port_box});
}

INSTANTIATE_TEST_SUITE_P(
    Languages, MonitorLanguage,
    ::testing::Values(ConsoleSays{Language::zh,
                                  {opened_text, read_failed_text, waiting_text, closed_text},
                                  "串口选择不正确！"},
                      ConsoleSays{Language::en,
                                  {"Port opened!", "Reading the port failed, the port may be closed!",
                                   "Port disconnected, waiting for it to come back...", "Port closed!"},
                                  "No valid port chosen!"}),
    [](const auto& info) { return std::string(info.param.language == Language::en ? "English" : "Chinese"); });

// A USB adapter with a stable name that comes back under another number.
// Every device folder is named before the thread starts (it reads the
// environment): the adapter's first node, the one of another adapter that
// takes the old number once it is free, and the adapter's node after its
// return, which its stable name leads to only from then on.
class MonitorStableName : public MonitorFixture {
public:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        setenv("QUELLPORT_DEVICES", (first->folder() + ":" + other.folder() + ":" + back.folder()).c_str(), 1);
        setenv("QUELLPORT_BY_ID", by_id.path().c_str(), 1);
        ASSERT_EQ(symlink(first->slave_path().c_str(), stable.c_str()), 0);
        fill_comlist(window);
    }
    void TearDown() override
    {
        MonitorFixture::TearDown();
        unsetenv("QUELLPORT_BY_ID");
    }

    TempDir by_id;
    const std::string stable = by_id.path() + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    std::unique_ptr<PtyPort> first = std::make_unique<PtyPort>("ttyUSB0");  // COM101
    PtyPort other{"ttyUSB0"};                                                // COM101 once the first is gone
    PtyPort back{"ttyUSB1"};                                                 // COM102
};

// Descriptors this process holds.
std::size_t open_descriptors()
{
    auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

TEST_F(MonitorStableName, TheAdapterIsFoundUnderItsNewNumberAndNoOtherIsTaken)
{
    window.set_check(idc::save_log, BST_CHECKED);
    const std::size_t descriptors = open_descriptors();
    open();
    EXPECT_EQ(share().comnum, 101);
    first->send("one\n");
    ASSERT_TRUE(view_is("one\n"));
    // Unplugged: the node and the stable name go, as udev removes them.
    first->unplug();
    std::filesystem::remove(first->link());
    std::filesystem::remove(stable);
    expect_waiting();
    expect_no_spin(waiting_text);

    ASSERT_EQ(symlink(back.slave_path().c_str(), stable.c_str()), 0);
    ASSERT_TRUE(wait_until([&] { return window.text(idc::status) == reconnected_text; }));
    EXPECT_EQ(share().comnum, 102);
    expect_top_bar_open(true);
    back.send("two\n");
    ASSERT_TRUE(view_is("one\ntwo\n"));
    other.send("not this one\n");
    back.send("three\n");
    ASSERT_TRUE(view_is("one\ntwo\nthree\n"));

    termios t{};
    ASSERT_EQ(tcgetattr(share().link.fd, &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B115200) << "the same rate";
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    close_port();
    EXPECT_EQ(stamps_as_s(read_file("logs/w600_com101.log")), "<S>one\n<S>two\n<S>three\n") << "the same log goes on";
    // Fewer by the first adapter's master side, which the unplug closed.
    EXPECT_EQ(open_descriptors(), descriptors - 1) << "the vanished port's descriptor is closed too";
}

// The special command sets the rate of the next open: the open port keeps
// the rate it was opened at.
TEST_F(Monitor, ARateSetWhileOpenIsTheNextOpensRate)
{
    open();
    CommandHistory history;
    window.set_text(idc::command_line, "__vantor__:combdrate:38400");
    EditProc4command(window, history, console.front, CommandKey::enter);
    EXPECT_EQ(window.text(idc::status), "重设串口默认波特率为38400!");
    termios t{};
    ASSERT_EQ(tcgetattr(share().link.fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B115200);
    close_port();

    open();
    ASSERT_EQ(tcgetattr(share().link.fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B38400);
    close_port();
}

TEST_F(Monitor, DownloadIsHandedOffWithinAPollAndPollingGoesOn)
{
    std::ofstream("image.img") << "an image";
    console.firmware = "image.img";
    // No image header: sent all the same, as the user may answer.
    window.set_question_answer(true);
    open();
    port.send("before\n");
    ASSERT_TRUE(view_is("before\n"));
    auto pressed = std::chrono::steady_clock::now();
    dispatch_command(window, console, idc::start_upgrade);
    // Nobody answers on this line: the download waits for the bootloader
    // until the user stops it.
    ASSERT_TRUE(wait_until([&] { return window.is_enabled(idc::stop_upgrade) && !window.is_enabled(idc::start_upgrade); }));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, one_poll_bound);
    // The image is checked before the port goes to the bootloader port.
    EXPECT_TRUE(wait_until([&] { return share().link.fd == -1; })) << "the terminal port is handed over";
    dispatch_command(window, console, idc::stop_upgrade);
    ASSERT_TRUE(wait_until([&] { return window.is_enabled(idc::start_upgrade) && !window.is_enabled(idc::stop_upgrade); }));
    EXPECT_EQ(share().entryupd, 0);
    EXPECT_GE(share().link.fd, 0) << "the terminal port is back";
    port.receive(1 << 16, 200ms);  // what the download sent
    port.send("after\n");
    EXPECT_TRUE(view_is("before\nafter\n")) << "the view continues where it was";
    close_port();
    expect_top_bar_open(false);
}

TEST_F(Monitor, DownloadWithoutAnImageLeavesTheModuleAlone)
{
    const struct {
        const char* chosen;
        const char* status;
    } cases[] = {{"", "请先选择固件文件!"}, {"/nonexistent/w600.img", "无法读取固件文件，未开始升级!"}};
    open();
    const int port_fd = share().link.fd;
    for (const auto& c : cases) {
        console.firmware = c.chosen;
        dispatch_command(window, console, idc::start_upgrade);
        ASSERT_TRUE(wait_until([&] { return status_count(c.status) > 0; })) << c.chosen;
        ASSERT_TRUE(wait_until([&] { return share().entryupd == 0 && window.is_enabled(idc::start_upgrade); }));
        EXPECT_EQ(share().link.fd, port_fd) << "the terminal port stays open";
    }
    EXPECT_EQ(port.receive(1, 200ms), "") << "no reset, no ESC, no rate packet reached the module";
    port.send("still here\n");
    EXPECT_TRUE(view_is("still here\n"));
    close_port();
}

TEST_F(Monitor, PortWithAHighDescriptorNumberIsWaitedOnWithinBounds)
{
    // A program with many files open gets a descriptor beyond the 1024 that
    // a select set holds; the wait must not write past its set.
    constexpr int above = 1100;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < above + 16) GTEST_SKIP() << "the descriptor limit is " << limit.rlim_max;
    rlimit raised = limit;
    raised.rlim_cur = std::max<rlim_t>(limit.rlim_cur, above + 16);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    std::vector<int> filler;
    while (filler.empty() || filler.back() < above - 1) {
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        filler.push_back(fd);
    }
    if (filler.empty() || filler.back() < above - 1) {
        for (int fd : filler) close(fd);
        setrlimit(RLIMIT_NOFILE, &limit);
        GTEST_FAIL() << "could not fill the descriptor table";
    }
    open();
    EXPECT_GE(share().link.fd, above);
    port.send("high\n");
    EXPECT_TRUE(view_is("high\n"));
    EXPECT_LT(close_port(), one_poll_bound);
    for (int fd : filler) close(fd);
    setrlimit(RLIMIT_NOFILE, &limit);
}

TEST_F(Monitor, RepliesWaitForTheAtChainThatHoldsTheLock)
{
    open();
    // The chain reads the monitor's own descriptor, as the AT exchanges do.
    int chain = share().link.fd;
    ASSERT_GE(chain, 0);
    {
        std::unique_lock lock(share().link.reply_lock);
        port.send("+OK\r\n");
        std::this_thread::sleep_for(2 * poll_period);  // time for the monitor to misbehave
        int queued = 0;
        ASSERT_EQ(ioctl(chain, FIONREAD, &queued), 0);
        EXPECT_EQ(queued, 5) << "the monitor consumed the reply";
        char reply[8] = {};
        EXPECT_EQ(read(chain, reply, sizeof reply), 5);
        EXPECT_STREQ(reply, "+OK\r\n");
    }
    port.send("console\n");
    EXPECT_TRUE(view_is("console\n"));
    close_port();
}
}  // namespace
