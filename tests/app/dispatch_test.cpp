// The dispatch of "打开串口": one monitor thread at a time, and a thread the
// system cannot make leaves the press without effect; what the status line
// says while a configuration chain runs, and the question before a factory
// reset.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/control_ids.h"
#include "app/dispatch.h"
#include "core/headless_window.h"
#include "serial/terminal_port.h"
#include "terminal/port_list.h"
#include "tests/support/pty_port.h"
#include "tests/support/waiting.h"

namespace {

TEST(OpenPortPress, ASecondPressBeforeTheButtonIsDisabledStartsNoSecondMonitor)
{
    PtyPort port("ttyUSB0");
    HeadlessWindow& window = process_window();
    std::mutex mutex;
    int opened = 0, closed = 0;
    window.on_set_text = [&](int id, const std::string& text) {
        std::lock_guard lock(mutex);
        if (id != idc::status) return;
        opened += text == "已打开串口！";
        closed += text == "串口已关闭！";
    };
    auto count = [&](int& n) {
        std::lock_guard lock(mutex);
        return n;
    };
    fill_comlist(window);
    ASSERT_EQ(window.text(idc::port_list), "COM101");

    WindowConsole console;
    EXPECT_TRUE(dispatch_command(window, console, idc::open_port));
    EXPECT_TRUE(dispatch_command(window, console, idc::open_port));  // before the thread could disable the button
    ASSERT_TRUE(wait_until([&] { return console.front.open_link() && !window.is_enabled(idc::open_port); }));
    dispatch_command(window, console, idc::close_port);
    ASSERT_TRUE(wait_until([&] { return count(closed) > 0 && window.is_enabled(idc::open_port); }));
    window.on_set_text = nullptr;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
}

// Virtual memory of this process, in bytes.
long long address_space_in_use()
{
    long long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

bool can_start_a_thread()
{
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// In a child process: with too little address space for a thread's stack,
// the press must neither end the program nor keep "打开串口" refused.
[[noreturn]] void press_open_without_room_for_a_thread()
{
    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(address_space_in_use() + (1 << 20));
    setrlimit(RLIMIT_AS, &tight);
    if (can_start_a_thread()) std::_Exit(2);  // the limit did not bite: nothing tested
    HeadlessWindow window;
    WindowConsole console;
    dispatch_command(window, console, idc::open_port);
    setrlimit(RLIMIT_AS, &before);
    // The port list is empty: a monitor thread that starts says so in a box.
    dispatch_command(window, console, idc::open_port);
    const bool started = wait_until([&] { return !window.message_boxes().empty(); });
    std::_Exit(started ? 0 : 1);
}

TEST(OpenPortPress, AThreadTheSystemCannotMakeLeavesThePressWithoutEffect)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(press_open_without_room_for_a_thread(), testing::ExitedWithCode(0), "cannot start a thread");
#endif
}

// While a configuration chain runs the status line says which, in the
// window's language; a factory reset asks first, in the same language, and
// only a Yes starts it. No module answers: each chain ends at its first
// bound.
TEST(ConfChainPress, TheStatusLineSaysWhichChainRunsInTheWindowsLanguage)
{
    PtyPort port;
    const AtBounds quick{std::chrono::milliseconds(50), std::chrono::milliseconds(1), std::chrono::milliseconds(5),
                         std::chrono::milliseconds(50)};
    const Text ask{"恢复出厂设置将清除模块的全部配置(SSID、密码等)并重启模块，确定吗？",
                   "Restoring the factory settings erases the module's whole configuration (SSID, keys...) and "
                   "restarts it. Go on?"};
    struct Case {
        ConfChain chain;
        bool yes;  // the answer to a question
        const char* zh;
        const char* en;
        bool asks;
    };
    const Case cases[] = {
        {ConfChain::read, false, "正在读取配置...", "Reading the configuration...", false},
        {ConfChain::write, false, "正在提交配置...", "Writing the configuration...", false},
        {ConfChain::factory_reset, true, "正在恢复出厂设置...", "Restoring the factory settings...", true},
        {ConfChain::factory_reset, false, nullptr, nullptr, true},
    };
    for (Language language : {Language::zh, Language::en})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(c.chain) << (c.yes ? " yes" : " no"));
            HeadlessWindow window(language);
            window.set_question_answer(c.yes);
            WindowConsole console;
            console.front.share = std::make_shared<ConsoleShare>(5, false);
            const int fd = ::open(port.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            console.front.share->link.fd = fd;
            std::mutex mutex;
            std::vector<std::string> statuses;
            window.on_set_text = [&](int id, const std::string& text) {
                std::lock_guard lock(mutex);
                if (id == idc::status) statuses.push_back(text);
            };
            start_conf_chain(window, console, c.chain, quick);
            ASSERT_TRUE(wait_until([&] { return !conf_chain_running(console); }));
            std::lock_guard lock(mutex);
            EXPECT_EQ(window.questions(), c.asks ? std::vector<std::string>{render(ask, language)}
                                                 : std::vector<std::string>{});
            if (c.zh) {
                ASSERT_EQ(statuses.size(), 2u) << "the chain's text, then its end";
                EXPECT_EQ(statuses[0], language == Language::en ? c.en : c.zh);
            } else {
                EXPECT_EQ(statuses, std::vector<std::string>{}) << "answered No: nothing starts";
                EXPECT_TRUE(window.is_enabled(idc::factory_reset));
            }
            console.front.share->link.close();
        }
}
}  // namespace
