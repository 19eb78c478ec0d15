// The serial monitor thread end to end: the real thread against a module
// played on a pseudo-terminal, seen through the headless window.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <shared_mutex>
#include <sstream>
#include <thread>

#include "app/control_ids.h"
#include "app/dispatch.h"
#include "app/headless_window.h"
#include "app/state.h"
#include "serial/terminal_port.h"
#include "terminal/display.h"
#include "terminal/logfile.h"
#include "terminal/monitor.h"
#include "tests/support/pty_port.h"

namespace {
using namespace std::chrono_literals;
using ViewRun = HeadlessWindow::Run;

constexpr auto poll_period = 300ms;
// Far above one poll period, so that a loaded machine does not fail a test;
// a close or download request that is never taken still does.
constexpr auto one_poll_bound = 2s;

const std::string opened_text = "已打开串口！";
const std::string closed_text = "串口已关闭！";
const std::string read_failed_text = "读取串口发生错误，可能串口已关闭！";
const std::regex stamp(R"(<\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\.\d{6}> )");

template <typename Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = 5000ms)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Read system calls of the whole process so far.
long long read_calls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

class Monitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(work.path().c_str()), 0);
        comfd = -1;
        comused = 0;
        entryupd = 0;
        comnum = 0;
        com_bdrate = 115200;
        std::FILE* scratch = std::fopen("/dev/null", "w");
        const unsigned char lf = '\n';
        save2logfile(scratch, &lf, 1);  // the next log line gets its stamp
        std::fclose(scratch);
        window.on_set_text = [this](int id, const std::string& text) {
            if (id != idc::status) return;
            std::lock_guard lock(mutex);
            statuses.push_back(text);
        };
        fill_comlist(window);
    }
    void TearDown() override
    {
        comused = 0;
        if (thread.joinable()) thread.join();
        ASSERT_EQ(chdir(std::filesystem::temp_directory_path().c_str()), 0);
    }
    void start() { thread = std::thread(com_thread_entry, &window); }
    // Starts the thread and waits until the port is open.
    void open()
    {
        start();
        ASSERT_TRUE(wait_until([&] { return status_count(opened_text) > 0; })) << "the port did not open";
        ASSERT_TRUE(wait_until([&] { return window.is_enabled(idc::close_port); }));
    }
    // Presses "关闭串口"; how long until the port was closed.
    std::chrono::steady_clock::duration close_port()
    {
        auto pressed = std::chrono::steady_clock::now();
        dispatch_command(window, idc::close_port);
        EXPECT_TRUE(wait_until([&] { return status_count(closed_text) > 0; }));
        auto took = std::chrono::steady_clock::now() - pressed;
        thread.join();
        return took;
    }
    int status_count(const std::string& text)
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(statuses.begin(), statuses.end(), text));
    }
    int status_updates()
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(statuses.size());
    }
    bool view_is(const std::string& text)
    {
        return wait_until([&] { return window.text(idc::log_view) == text; });
    }
    void expect_top_bar_open(bool open)
    {
        for (int id : {idc::open_port, idc::port_list, idc::save_log, idc::append_log, idc::colour_log, idc::hex_show,
                       idc::hex_send})
            EXPECT_EQ(window.is_enabled(id), !open) << id;
        for (int id : {idc::close_port, idc::choose_firmware, idc::start_upgrade, idc::stop_upgrade})
            EXPECT_EQ(window.is_enabled(id), open) << id;
    }
    // After the module stopped delivering, the thread keeps to its poll and
    // does not repeat its status text.
    void expect_no_spin()
    {
        int updates = status_updates();
        long long reads = read_calls();
        auto observed = 1500ms;
        std::this_thread::sleep_for(observed);
        long long made = read_calls() - reads;
        EXPECT_LE(made, observed / poll_period + 10) << "read() calls in " << observed.count() << " ms";
        EXPECT_EQ(status_updates(), updates) << "the same status text was set again";
        EXPECT_EQ(window.text(idc::status), read_failed_text);
    }

    TempDir work;
    PtyPort port{"ttyS4"};  // COM5
    HeadlessWindow window;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> statuses;
};

TEST_F(Monitor, ConsoleLinesArriveColouredAndTheCloseTakesOnePoll)
{
    window.set_check(idc::colour_log, BST_CHECKED);
    open();
    EXPECT_EQ(comnum, 5);
    EXPECT_EQ(comused, 1);
    EXPECT_GE(comfd, 0);
    expect_top_bar_open(true);

    port.send("boot\r\nwifi Error 3\r\n");
    ASSERT_TRUE(view_is("boot\nwifi Error 3\n"));
    port.send("\x1b[33mWARN\x1b[0m low");
    ASSERT_TRUE(view_is("boot\nwifi Error 3\nWARN low"));
    port.send(" memory\r\nok\r\n");
    ASSERT_TRUE(view_is("boot\nwifi Error 3\nWARN low memory\nok\n"));
    EXPECT_EQ(window.runs(idc::log_view),
              (std::vector<ViewRun>{{black, "boot\n"}, {red, "wifi Error 3\n"}, {blue, "WARN low memory\n"}, {black, "ok\n"}}));

    EXPECT_LT(close_port(), one_poll_bound);
    EXPECT_EQ(window.text(idc::status), closed_text);
    EXPECT_EQ(comfd, -1);
    EXPECT_EQ(comused, 0);
    expect_top_bar_open(false);
}

TEST_F(Monitor, HexViewShowsTheBytesAsTheyCame)
{
    window.set_check(idc::hex_show, BST_CHECKED);
    window.set_check(idc::colour_log, BST_CHECKED);
    open();
    port.send("a\r\n\x1b[0m");
    ASSERT_TRUE(view_is("61 0D 0A 1B 5B 30 6D \n"));
    EXPECT_EQ(hexshow, 1);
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

TEST_F(Monitor, ReopenAppendsOrStartsTheLogAfresh)
{
    window.set_check(idc::save_log, BST_CHECKED);
    auto session = [&](const std::string& line) {
        statuses.clear();
        window.delete_head(idc::log_view, -1);
        open();
        port.send(line);
        EXPECT_TRUE(view_is(line));
        close_port();
    };
    session("one\n");
    window.set_check(idc::append_log, BST_CHECKED);
    session("two\n");
    EXPECT_EQ(std::regex_replace(read_file("logs/w600_com5.log"), stamp, "<S>"), "<S>one\n<S>two\n");
    window.set_check(idc::append_log, 0);
    session("three\n");
    EXPECT_EQ(std::regex_replace(read_file("logs/w600_com5.log"), stamp, "<S>"), "<S>three\n");
}

TEST_F(Monitor, ModuleThatVanishesDoesNotMakeTheThreadSpin)
{
    open();
    port.send("hello\n");
    ASSERT_TRUE(view_is("hello\n"));
    port.unplug();  // the slave side now reports readiness and fails every read
    ASSERT_TRUE(wait_until([&] { return window.text(idc::status) == read_failed_text; }));
    expect_no_spin();
    EXPECT_LT(close_port(), one_poll_bound);
    expect_top_bar_open(false);
}

TEST_F(Monitor, HungUpDeviceThatReadsNothingDoesNotMakeTheThreadSpin)
{
    open();
    // A hang-up is what an unplugged USB adapter leaves behind: the device
    // reports data forever and every read returns 0 bytes.
    int slave = ::open(port.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(slave, 0);
    int rc = ioctl(slave, TIOCVHANGUP);
    int error = errno;
    close(slave);
    if (rc != 0) GTEST_SKIP() << "hanging up a terminal needs CAP_SYS_ADMIN: " << std::strerror(error);
    ASSERT_TRUE(wait_until([&] { return window.text(idc::status) == read_failed_text; }));
    expect_no_spin();
    EXPECT_LT(close_port(), one_poll_bound);
}

TEST_F(Monitor, EmptyPortListIsRefused)
{
    TempDir empty;
    setenv("QUELLPORT_DEVICES", empty.path().c_str(), 1);
    fill_comlist(window);
    comnum = 7;
    start();
    thread.join();
    EXPECT_EQ(window.message_boxes(), (std::vector<std::string>{"串口选择不正确！"}));
    EXPECT_EQ(comnum, 7);
    EXPECT_EQ(status_updates(), 0);
    EXPECT_TRUE(window.is_enabled(idc::open_port));
}

TEST_F(Monitor, DeviceThatCannotBeOpenedIsReported)
{
    ASSERT_EQ(unlink(port.link().c_str()), 0);  // gone between listing and opening
    start();
    thread.join();
    EXPECT_EQ(window.message_boxes(), (std::vector<std::string>{"串口打开失败！"}));
    EXPECT_EQ(comnum, 5) << "the log button uses that port's number";
    EXPECT_EQ(comfd, -1);
    EXPECT_EQ(status_updates(), 0);
    EXPECT_TRUE(window.is_enabled(idc::open_port));
}

TEST_F(Monitor, DownloadRequestIsTakenWithinAPollAndPollingGoesOn)
{
    open();
    auto pressed = std::chrono::steady_clock::now();
    dispatch_command(window, idc::start_upgrade);
    ASSERT_TRUE(wait_until([&] { return entryupd == 0; }));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, one_poll_bound);
    ASSERT_TRUE(wait_until([&] { return !window.is_enabled(idc::stop_upgrade); }));
    EXPECT_TRUE(window.is_enabled(idc::start_upgrade));
    EXPECT_GE(comfd, 0);
    port.send("after the download\n");
    EXPECT_TRUE(view_is("after the download\n"));
    close_port();
}

TEST_F(Monitor, RepliesWaitForTheAtChainThatHoldsTheLock)
{
    open();
    int chain = ::open(port.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(chain, 0);
    {
        std::unique_lock lock(atcmdlock);
        port.send("+OK\r\n");
        std::this_thread::sleep_for(2 * poll_period);  // time for the monitor to misbehave
        int queued = 0;
        ASSERT_EQ(ioctl(chain, FIONREAD, &queued), 0);
        EXPECT_EQ(queued, 5) << "the monitor consumed the reply";
        char reply[8] = {};
        EXPECT_EQ(read(chain, reply, sizeof reply), 5);
        EXPECT_STREQ(reply, "+OK\r\n");
    }
    close(chain);
    port.send("console\n");
    EXPECT_TRUE(view_is("console\n"));
    close_port();
}
}  // namespace
