// The answer among the module's other lines, against a module that the test
// plays (tests/atconf/scripted_module.h): the command's echo and lines of
// the module's own before an answer go to the console, and the answer line
// is judged as it stands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "atconf/module_conf.h"
#include "core/control_ids.h"
#include "core/headless_window.h"
#include "serial/terminal_link.h"
#include "serial/terminal_port.h"
#include "tests/atconf/scripted_module.h"
#include "tests/support/pty_port.h"
#include "tests/support/waiting.h"

namespace {
using namespace std::chrono_literals;
using Preamble = ScriptedModule::Preamble;
using Panel = std::map<int, std::string>;

constexpr int com = 201;  // ttyACM0
const int text_fields[] = {idc::wifi_mode, idc::reconnect_mode, idc::auto_address, idc::auto_port,
                           idc::auto_timeout, idc::link_state, idc::channel_list, idc::sta_ssid,
                           idc::sta_password, idc::bssid, idc::ap_ssid, idc::ap_password,
                           idc::ap_encryption, idc::ap_channel};

class AnswerLines : public testing::Test {
protected:
    void SetUp() override
    {
        int fd = open_terminal_sequence(com, false, 115200);
        ASSERT_GE(fd, 0);
        link.fd = fd;
        with.link = &link;
        with.console = [this](std::string_view bytes) {
            std::lock_guard lock(mutex);
            console.append(bytes);
        };
    }
    void TearDown() override { link.close(); }
    // Reads the configuration into a panel of "keep" fields.
    Panel read()
    {
        for (int id : text_fields) window.set_text(id, "keep");
        {
            std::lock_guard lock(mutex);
            console.clear();
        }
        load_w60x_conf(window, with);
        Panel p;
        for (int id : text_fields) p[id] = window.text(id);
        return p;
    }
    std::string shown()
    {
        std::lock_guard lock(mutex);
        return console;
    }
    std::string status() { return window.text(idc::status); }

    PtyPort port{"ttyACM0"};
    ScriptedModule module{port.master()};
    HeadlessWindow window;
    TerminalLink link;
    AtSettings with;
    std::mutex mutex;
    std::string console;
};

TEST_F(AnswerLines, EchoAndLinesOfTheModulesOwnBeforeTheAnswersGoToTheConsole)
{
    const Panel plain = read();
    ASSERT_EQ(status(), "读取成功!");
    ASSERT_EQ(plain.at(idc::sta_ssid), "lab");
    EXPECT_EQ(shown(), "") << "the answers themselves are not shown";
    const struct {
        const char* what;
        Preamble preamble;
        std::chrono::milliseconds delay;  // of the answer behind the command
    } cases[] = {
        {"echo in a read of its own", Preamble::echo_apart, 50ms},
        {"echo in the answer's read", Preamble::echo_with_answer, 0ms},
        {"a line of its own first", Preamble::own_line, 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        module.set_preamble(c.preamble);
        module.set_delay(c.delay);
        EXPECT_EQ(read(), plain);
        EXPECT_EQ(status(), "读取成功!");
        const std::string before_each = c.preamble == Preamble::own_line ? ScriptedModule::own_line : "AT+WPRT=?\r\n";
        EXPECT_EQ(shown().rfind(before_each, 0), 0u) << shown();
        if (c.preamble != Preamble::own_line) {
            EXPECT_NE(shown().find("AT+APCHL=?\r\n"), std::string::npos) << shown();
        }
        EXPECT_EQ(shown().find("+OK"), std::string::npos) << shown();
        EXPECT_TRUE(wait_until([this] { return module.idle(); }));
    }
}

// Behind the echo, the answer to an earlier command is still no value of
// this one: the read ends on it, as without the echo.
TEST_F(AnswerLines, AStaleAnswerBehindAnEchoEndsTheRead)
{
    module.set_preamble(Preamble::echo_with_answer);
    module.set_delay(300ms);
    const std::string typed = "AT+KEY=?\r\n";
    ASSERT_EQ(write(link.fd, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_TRUE(wait_until([this] { return !module.commands().empty(); }));
    read();
    EXPECT_EQ(status().rfind("AT指令[AT+WPRT=?]回复格式[+OK=0,1,secret\r\n", 0), 0u) << status();
    EXPECT_EQ(window.text(idc::sta_ssid), "keep");
    EXPECT_TRUE(wait_until([this] { return module.idle(); }));
}

// A module that only talks, a line every 50 ms, answers nothing: the
// exchange ends at its one bound from the send, and every line was shown.
TEST_F(AnswerLines, AModuleThatOnlyTalksIsATimeOut)
{
    module.set_chatter(50ms);
    with.bounds.reply = 400ms;
    with.bounds.settle_limit = 100ms;
    std::atomic<bool> done{false};
    std::thread chain([&] {
        read();
        done = true;
    });
    const bool ended = wait_until([&] { return done.load(); });
    chain.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(status(), "接收AT指令[AT+WPRT=?]回复超时!");
    EXPECT_EQ(window.text(idc::wifi_mode), "keep");
    EXPECT_EQ(shown().rfind(ScriptedModule::own_line, 0), 0u) << shown();
}

}  // namespace
