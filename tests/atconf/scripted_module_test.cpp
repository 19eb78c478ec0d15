// The chains against a module that the test plays (tests/atconf/
// scripted_module.h): answers that come late or trickle, values the window
// cannot show, and a port that closes while a chain waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/conf_cli.h"
#include "app/dispatch.h"
#include "atconf/module_conf.h"
#include "core/control_ids.h"
#include "core/headless_window.h"
#include "serial/terminal_link.h"
#include "serial/terminal_port.h"
#include "tests/atconf/scripted_module.h"
#include "tests/support/pty_port.h"
#include "tests/support/report_lines.h"
#include "tests/support/waiting.h"

namespace {
using namespace std::chrono_literals;
using Commands = std::vector<std::string>;

constexpr int com = 201;  // ttyACM0
constexpr char preset_text[] = "keep";
const int text_fields[] = {idc::wifi_mode, idc::reconnect_mode, idc::auto_address, idc::auto_port,
                           idc::auto_timeout, idc::link_state, idc::channel_list, idc::sta_ssid,
                           idc::sta_password, idc::bssid, idc::ap_ssid, idc::ap_password,
                           idc::ap_encryption, idc::ap_channel};

// The port opened as the monitor thread opens it, with the module behind it.
class ScriptedModuleTest : public testing::Test {
protected:
    void SetUp() override
    {
        int fd = open_terminal_sequence(com, false, 115200);
        ASSERT_GE(fd, 0);
        console.front.share = std::make_shared<ConsoleShare>(com, false);
        link().fd = fd;
    }
    void TearDown() override
    {
        console.front.share->comused = 0;
        EXPECT_TRUE(wait_until([this] { return !conf_chain_running(console); }));
        link().close();
    }
    TerminalLink& link() { return console.front.share->link; }
    // A chain's settings on the port.
    AtSettings on_port()
    {
        AtSettings with;
        with.link = &link();
        return with;
    }
    // A command the user typed just before pressing a button.
    void user_typed(const std::string& command)
    {
        const std::string line = command + "\r\n";
        ASSERT_EQ(write(link().fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ASSERT_TRUE(wait_until([&] { return !module.commands().empty(); }));
    }
    void preset()
    {
        for (int id : text_fields) window.set_text(id, preset_text);
    }
    bool untouched()
    {
        for (int id : text_fields)
            if (window.text(id) != preset_text) return false;
        return true;
    }
    std::string status() { return window.text(idc::status); }
    Commands commands_since(std::size_t count)
    {
        Commands all = module.commands();
        return Commands(all.begin() + static_cast<long>(std::min(count, all.size())), all.end());
    }

    PtyPort port{"ttyACM0"};
    ScriptedModule module{port.master()};
    HeadlessWindow window;
    WindowConsole console;
};

const std::chrono::milliseconds late_delays[] = {200ms, 400ms, 1000ms};

// The user asked for the station key, and its answer is still on its way
// when the read starts: the first answer that arrives is the key's, which
// is no WiFi mode. The read ends there and shows nothing.
TEST_F(ScriptedModuleTest, ALateAnswerBeforeAReadIsNoValue)
{
    for (auto delay : late_delays) {
        SCOPED_TRACE(delay.count());
        module.set_delay(delay);
        preset();
        const std::size_t before = module.commands().size();
        user_typed("AT+KEY=?");
        load_w60x_conf(window, on_port());
        EXPECT_EQ(status().rfind("AT指令[AT+WPRT=?]回复格式[+OK=0,1,secret\r\n", 0), 0u) << status();
        EXPECT_TRUE(untouched());
        EXPECT_EQ(commands_since(before), (Commands{"AT+KEY=?", "AT+WPRT=?"}));
        // The late answer to the chain's command is not left for the next case.
        EXPECT_TRUE(wait_until([this] { return module.idle(); }));
        ClearReceiveBuffer(link().fd);
    }
}

// The same before a write: the first setting gets the key's answer, which
// is no bare "+OK"; the write stops there and does not say it succeeded.
TEST_F(ScriptedModuleTest, ALateAnswerBeforeAWriteStopsIt)
{
    for (auto delay : late_delays) {
        SCOPED_TRACE(delay.count());
        module.set_delay(delay);
        for (int id : text_fields) window.set_text(id, "");
        window.set_text(idc::sta_ssid, "lab");
        const std::size_t before = module.commands().size();
        user_typed("AT+KEY=?");
        set_w60x_conf(window, on_port());
        EXPECT_EQ(status().rfind("AT指令[AT+WPRT=!0]回复格式[+OK=0,1,secret\r\n", 0), 0u) << status();
        EXPECT_EQ(commands_since(before), (Commands{"AT+KEY=?", "AT+WPRT=!0"}));
        EXPECT_TRUE(wait_until([this] { return module.idle(); }));
        ClearReceiveBuffer(link().fd);
    }
}

// A module that answers late but in order is read whole, and what was read,
// written back unchanged, is exactly what the module holds.
TEST_F(ScriptedModuleTest, AReadWrittenBackSendsWhatTheModuleHolds)
{
    module.set_delay(20ms);
    preset();
    load_w60x_conf(window, on_port());
    ASSERT_EQ(status(), "读取成功!");
    const std::size_t before = module.commands().size();
    set_w60x_conf(window, on_port());
    EXPECT_EQ(status(), "配置成功!");
    const Commands written = commands_since(before);
    Commands held;
    for (const char* setting : {"WPRT", "ATM", "ATRM", "SSID", "KEY", "BSSID", "APSSID", "APKEY", "APENCRY", "APCHL"})
        held.push_back(std::string("AT+") + setting + "=!" + ScriptedModule::default_values().at(setting));
    EXPECT_EQ(written, held);
}

// The connection states, which the simulator cannot be told, of another
// shape than a digit alone or before a comma.
TEST_F(ScriptedModuleTest, ALinkStateOfTheWrongShapeEndsTheRead)
{
    struct Case {
        const char* setting;
        const char* value;
    };
    const Case cases[] = {{"LKSTT", "x"}, {"LKSTT", ""}, {"APLKSTT", "12"}, {"APLKSTT", ",1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        module.set_value("LKSTT", "0");
        module.set_value("APLKSTT", "0");
        module.set_value(c.setting, c.value);
        preset();
        load_w60x_conf(window, on_port());
        const std::string quoted = std::string("AT指令[AT+") + c.setting + "=?]回复格式[+OK=" + c.value + "\r\n";
        EXPECT_EQ(status().rfind(quoted, 0), 0u) << status();
        EXPECT_TRUE(untouched());
    }
}

// A value with a zero byte or bytes that are no UTF-8 text is shown as far
// as it goes, and the status line names the field.
TEST_F(ScriptedModuleTest, AValueTheWindowCannotShowIsCutAndNamed)
{
    struct Case {
        std::string ssid;
        std::string shown;
    };
    const Case cases[] = {
        {std::string("\xff\xfe\xc3(bad\0after", 13), ""},
        {std::string("lab\0after", 9), "lab"},
        {"caf\xc3\xa9\x01x", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        module.set_value("SSID", c.ssid);
        preset();
        load_w60x_conf(window, on_port());
        EXPECT_EQ(status(), "读取成功，字段[Station's SSID]无法完整显示!");
        EXPECT_EQ(window.text(idc::sta_ssid), c.shown);
        EXPECT_EQ(window.text(idc::ap_ssid), "ap");
    }
}

// The command line prints such a value escaped, and says it was no text.
TEST_F(ScriptedModuleTest, ConfReadPrintsAValueEscapedAndFails)
{
    module.set_value("SSID", std::string("\xff\xfe\xc3(bad\0after\\", 14));
    link().close();
    std::string args[] = {"conf", "--lang", "zh", "--port", port.link(), "--read"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), args[5].data(), nullptr};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = conf_main(6, argv);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("\nsta_ssid=\\xff\\xfe\\xc3(bad\\x00after\\\\\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nap_ssid=ap\n"), std::string::npos) << out;
    EXPECT_NE(err.find("读取成功，字段[Station's SSID]无法完整显示!"), std::string::npos) << err;
    link().fd = open_terminal_sequence(com, false, 115200);
}

// The MAC a run records is the module's whole address: an answer cut short
// (the head of an answer in pieces), one too long or one with a byte that
// is no hex digit is no MAC, and the module is still configured.
TEST_F(ScriptedModuleTest, ARecordedMacIsAWholeAddressOrNone)
{
    link().close();
    const struct {
        const char* answer;
        const char* recorded;
    } cases[] = {
        {"286DCD5A0102", "28-6D-CD-5A-01-02"},
        {"28", ""},
        {"286DCD5A010", ""},
        {"286DCD5A0102FF", ""},
        {"286DCD5A01G2", ""},
    };
    TempDir dir;
    const std::string report = dir.path() + "/report.csv";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        module.set_value("QMAC", c.answer);
        std::remove(report.c_str());
        std::string args[] = {"conf", "--lang", "en", "--read", "--report", report, "--port", port.link()};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = conf_main(static_cast<int>(argv.size()) - 1, argv.data());
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0) << err;
        std::ifstream in(report);
        const std::vector<std::string> lines = lines_of({std::istreambuf_iterator<char>(in), {}});
        ASSERT_EQ(lines.size(), 2u);
        const std::vector<std::string> fields = csv_fields(lines[1]);
        ASSERT_EQ(fields.size(), 10u) << lines[1];
        EXPECT_EQ(fields[3], c.recorded);
        EXPECT_EQ(fields[5], "ok");
    }
    link().fd = open_terminal_sequence(com, false, 115200);
}

// A module that sends a byte every 50 ms and never ends its line: the
// exchange ends at its one bound from the send, not 50 ms after each byte.
// A module that restarts and does not come back: the factory reset waits
// for it as long as told, then says so and fails.
TEST_F(ScriptedModuleTest, AFactoryResetWhoseModuleDoesNotComeBackFails)
{
    module.fall_silent_at(3);
    link().close();
    std::string args[] = {"conf", "--lang", "en", "--port", port.link(), "--factory-reset", "--restart-wait", "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    int status = conf_main(static_cast<int>(std::size(args)), argv.data());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("quellport conf: the module did not answer \"AT\" within 1 s of its restart\n"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("Factory settings restored"), std::string::npos) << err;
    const Commands sent = module.commands();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(Commands(sent.begin(), sent.begin() + 3), (Commands{"AT+RSTF", "AT+Z", "AT"}));
    link().fd = open_terminal_sequence(com, false, 115200);
}

TEST_F(ScriptedModuleTest, ATricklingAnswerEndsAtTheBoundOfItsExchange)
{
    module.set_trickle(50ms);
    AtSettings with = on_port();
    with.bounds.reply = 400ms;
    with.bounds.settle_limit = 100ms;
    preset();
    std::atomic<bool> done{false};
    std::thread chain([&] {
        load_w60x_conf(window, with);
        done = true;
    });
    // Byte by byte, the answer would fill its buffer in fifty seconds.
    const bool ended = wait_until([&] { return done.load(); });
    chain.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(status(), "接收AT指令[AT+WPRT=?]回复超时!");
    EXPECT_TRUE(untouched());
}

// "关闭串口" during a chain ends it at once, whatever its bound, and a write
// cut short is not reported as written.
TEST_F(ScriptedModuleTest, ClosingThePortEndsAChainEarly)
{
    AtBounds patient;
    patient.reply = std::chrono::minutes(10);
    struct Case {
        ConfChain chain;
        int silent_from;
        std::string status;
    };
    const Case cases[] = {
        {ConfChain::read, 1, "AT指令[AT+WPRT=?]被中断!"},
        {ConfChain::write, 4, "AT指令[AT+SSID=!lab]被中断!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        for (int id : text_fields) window.set_text(id, "");
        window.set_text(idc::sta_ssid, "lab");
        const std::size_t before = module.commands().size();
        module.fall_silent_at(static_cast<int>(before) + c.silent_from);
        console.front.share->comused = 1;
        start_conf_chain(window, console, c.chain, patient);
        EXPECT_FALSE(window.is_enabled(idc::read_conf));
        EXPECT_TRUE(wait_until([&] { return module.commands().size() == before + c.silent_from; }));
        console.front.share->comused = 0;
        EXPECT_TRUE(wait_until([this] { return !conf_chain_running(console); }));
        EXPECT_EQ(status(), c.status);
        EXPECT_TRUE(window.is_enabled(idc::read_conf));
        EXPECT_EQ(module.commands().size(), before + c.silent_from);
    }
}

}  // namespace
