// The serial monitor thread under test: the real thread, run on a thread of
// the test so that it is joined before the window goes, seen through the
// headless window, in a fresh working folder for its logs.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/control_ids.h"
#include "app/dispatch.h"
#include "core/headless_window.h"
#include "tests/support/waiting.h"
#include "terminal/display.h"
#include "terminal/logfile.h"
#include "terminal/monitor.h"
#include "terminal/terminal_texts.h"
#include "tests/support/pty_port.h"
#include "tests/support/thread_state.h"

namespace monitor_test {
using namespace std::chrono_literals;
using ViewRun = HeadlessWindow::Run;

inline constexpr auto poll_period = 300ms;
// Far above one poll period, so that a loaded machine does not fail a test;
// a close or download request that is never taken still does.
inline constexpr auto one_poll_bound = 2s;

inline const std::string opened_text = "已打开串口！";
inline const std::string closed_text = "串口已关闭！";
inline const std::string read_failed_text = "读取串口发生错误，可能串口已关闭！";
inline const std::string waiting_text = "串口已断开，等待重新连接...";
inline const std::string reconnected_text = "串口已重新连接!";
inline const std::regex stamp(R"(<\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\.\d{6}> )");

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string stamps_as_s(const std::string& text)
{
    return std::regex_replace(text, stamp, "<S>");
}

// Read system calls made so far by the thread tid of this process.
inline long long read_calls(pid_t tid)
{
    return io_count(tid, "syscr:");
}

// Hangs the terminal at path up, as an unplugged USB adapter leaves it: the
// device reports data forever and every read returns 0 bytes. 0, or the
// reason it could not (hanging up needs CAP_SYS_ADMIN).
inline int hang_up(const std::string& path)
{
    int line = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (line < 0) return errno;
    int error = ioctl(line, TIOCVHANGUP) == 0 ? 0 : errno;
    close(line);
    return error;
}

// A way for the line under an open port to go away; 0, or the reason it
// could not be done here (the test is skipped then).
template <typename Fixture>
struct LineLoss {
    const char* name;
    int (*lose)(Fixture&);
    bool device_stays;  // a hang-up leaves the device to be opened again at once
};

template <typename Fixture>
void PrintTo(const LineLoss<Fixture>& c, std::ostream* os)
{
    *os << c.name;
}

class MonitorFixture : public ::testing::Test {
protected:
    explicit MonitorFixture(Language language = Language::zh) : window(language) {}
    void SetUp() override
    {
        ASSERT_EQ(chdir(work.path().c_str()), 0);
        window.on_set_text = [this](int id, const std::string& text) {
            if (id != idc::status) return;
            std::lock_guard lock(mutex);
            statuses.push_back(text);
        };
    }
    void TearDown() override
    {
        if (session) {
            share().comused = 0;
            share().entryupd = 0;
        }
        if (thread.joinable()) thread.join();
        ASSERT_EQ(chdir(std::filesystem::temp_directory_path().c_str()), 0);
    }
    // Starts the thread on the window's settings, as "打开串口" does.
    void start()
    {
        monitor_tid = 0;
        session = session_of_press(window, console);
        thread = std::thread([this] {
            monitor_tid = gettid();
            com_thread_entry(window, *session);
        });
    }
    ConsoleShare& share() { return *session->share; }
    // Starts the thread and waits until the port is open.
    void open()
    {
        {
            std::lock_guard lock(mutex);
            statuses.clear();
        }
        start();
        ASSERT_TRUE(wait_until([&] { return status_count(shown(text_port_opened)) > 0; })) << "the port did not open";
        ASSERT_TRUE(wait_until([&] { return window.is_enabled(idc::close_port); }));
    }
    // Presses "关闭串口"; how long until the port was closed.
    std::chrono::steady_clock::duration close_port()
    {
        auto pressed = std::chrono::steady_clock::now();
        dispatch_command(window, console, idc::close_port);
        EXPECT_TRUE(wait_until([&] { return status_count(shown(text_port_closed)) > 0; }));
        auto took = std::chrono::steady_clock::now() - pressed;
        thread.join();
        return took;
    }
    // An entry as the window shows it, to wait for.
    std::string shown(const Text& text) { return std::string(text.in(window.language())); }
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
    bool view_has(const std::string& text)
    {
        return wait_until([&] { return window.text(idc::log_view).find(text) != std::string::npos; });
    }
    void expect_top_bar_open(bool open)
    {
        for (int id : {idc::open_port, idc::port_list}) EXPECT_EQ(window.is_enabled(id), !open) << id;
        for (int id : console_switch_ids) EXPECT_TRUE(window.is_enabled(id)) << id << ": a switch works at any time";
        for (int id : {idc::close_port, idc::choose_firmware, idc::start_upgrade})
            EXPECT_EQ(window.is_enabled(id), open) << id;
        // Only a running download can be stopped.
        EXPECT_FALSE(window.is_enabled(idc::stop_upgrade));
    }
    // After the module stopped delivering, the thread keeps to its poll and
    // does not repeat its status text.
    void expect_no_spin(const std::string& status = read_failed_text)
    {
        int updates = status_updates();
        long long reads = read_calls(monitor_tid);
        auto observed = 1500ms;
        std::this_thread::sleep_for(observed);
        long long made = read_calls(monitor_tid) - reads;
        ASSERT_GE(reads, 0) << "no read count of the monitor thread";
        EXPECT_LE(made, observed / poll_period + 10) << "read() calls in " << observed.count() << " ms";
        EXPECT_EQ(status_updates(), updates) << "the same status text was set again";
        EXPECT_EQ(window.text(idc::status), status);
    }
    // The read error was shown, then the wait for the adapter, with the port
    // still open in the window but no download offered.
    void expect_waiting()
    {
        ASSERT_TRUE(wait_until([&] { return window.text(idc::status) == waiting_text; }));
        EXPECT_EQ(status_count(read_failed_text), 1);
        EXPECT_EQ(share().link.fd, -1) << "the vanished device's descriptor is closed";
        EXPECT_EQ(share().comused, 1);
        EXPECT_FALSE(window.is_enabled(idc::open_port));
        EXPECT_TRUE(window.is_enabled(idc::close_port));
        EXPECT_FALSE(window.is_enabled(idc::start_upgrade));
    }

    TempDir work;
    HeadlessWindow window;
    WindowConsole console;
    std::unique_ptr<ConsoleSession> session;
    std::thread thread;
    std::atomic<pid_t> monitor_tid{0};
    std::mutex mutex;
    std::vector<std::string> statuses;
};
}  // namespace monitor_test
