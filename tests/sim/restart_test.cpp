// Restarts the firmware is told to make (the shell's reboot, AT+RST on the
// ESP-style firmware, AT+Z), whatever the tool does with the line meanwhile.
#include "tests/sim/test_line.h"

namespace simtest {
namespace {

struct RestartCommand {
    const char* name;
    qpsim::Firmware firmware;
    const char* command;      // with its line end
    const char* answer;       // what the module sends before it restarts
    const char* probe;        // a line the restarted firmware answers ...
    const char* probe_answer; // ... with this
};

const RestartCommand restart_commands[] = {
    {"ShellRebootCrLf", qpsim::Firmware::rtthread, "reboot\r\n", "reboot\r\n", "nosuch\r",
     "nosuch: command not found.\r\nmsh />"},
    {"ShellRebootCr", qpsim::Firmware::rtthread, "reboot\r", "reboot\r\n", "nosuch\r",
     "nosuch: command not found.\r\nmsh />"},
    {"EspAtRst", qpsim::Firmware::esp, "AT+RST\r\n", "OK\r\n\r\n", "AT+QMAC=?\r", "+OK=286DCD5A0102\r\n\r\n"},
    {"AtZ", qpsim::Firmware::w60x, "AT+Z\r\n", "+OK\r\n\r\n", "AT+QMAC=?\r", "+OK=286DCD5A0102\r\n\r\n"},
};

enum class Tool {
    reads,          // holds the line open and reads everything
    reads_paced,    // the same on a line at its real pace
    closes_at_once, // closes the line right after writing the command
    leaves_unread,  // holds the line open, full of console text it does not read
};

struct RestartCase {
    RestartCommand command;
    Tool tool;
};

std::string case_name(const RestartCase& c)
{
    static const char* const tools[] = {"Reads", "ReadsPaced", "ClosesAtOnce", "LeavesUnread"};
    return std::string(c.command.name) + tools[static_cast<int>(c.tool)];
}

void PrintTo(const RestartCase& c, std::ostream* os)
{
    *os << case_name(c);
}

std::vector<RestartCase> restart_cases()
{
    std::vector<RestartCase> cases;
    for (const RestartCommand& command : restart_commands) {
        for (Tool tool : {Tool::reads, Tool::reads_paced, Tool::closes_at_once, Tool::leaves_unread})
            cases.push_back({command, tool});
    }
    return cases;
}

// Console text the module holds back while the line takes nothing more.
constexpr size_t stuck_output = 8 * 1024;

class FirmwareRestart : public SimFixture, public testing::WithParamInterface<RestartCase> {};

TEST_P(FirmwareRestart, RestartsAndComesBackToItsPrompt)
{
    const RestartCommand& command = GetParam().command;
    const Tool tool = GetParam().tool;
    const char* banner_end = command.firmware == qpsim::Firmware::rtthread ? "msh />" : "ready\r\n";
    qpsim::Options options;
    options.firmware = command.firmware;
    options.pace = tool == Tool::reads_paced;
    options.flood_rate = tool == Tool::leaves_unread ? 2'000'000 : 0;
    launch(options);
    ASSERT_NE(boot_firmware().find(banner_end), std::string::npos);
    if (tool == Tool::leaves_unread) {
        // The line is full once the module's own queue grows.
        const auto end = Clock::now() + 5s;
        while (sim_->queued_output() < stuck_output && Clock::now() < end)
            std::this_thread::sleep_for(1ms);
        ASSERT_GE(sim_->queued_output(), stuck_output) << "the console fills the line";
    }

    const int before = sim_->reset_count();
    ASSERT_TRUE(line_.write(command.command));
    if (tool == Tool::closes_at_once)
        line_.close();
    const auto end = Clock::now() + 10s;
    while (sim_->reset_count() == before && Clock::now() < end)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(sim_->reset_count(), before + 1) << "the module restarts";
    ASSERT_TRUE(sim_->wait_mode(true, 5s)) << "the bootloader window ends in the firmware";

    if (tool == Tool::closes_at_once) {
        ASSERT_TRUE(line_.open(sim_->device_link(), 115200));
    } else {
        const std::string after = line_.read_until(banner_end, 10s);
        // Unread, the answer was still queued behind the console text and is lost.
        const size_t answer = tool == Tool::leaves_unread ? 0 : after.find(command.answer);
        if (tool == Tool::reads || tool == Tool::reads_paced) {
            EXPECT_EQ(answer, 0u) << after;
        }
        EXPECT_NE(after.find("secboot running", answer), std::string::npos) << "the boot banner follows: " << after;
        EXPECT_NE(after.find(banner_end, answer), std::string::npos) << after;
    }
    ASSERT_TRUE(line_.write(command.probe));
    EXPECT_NE(line_.read_until(command.probe_answer, 10s).find(command.probe_answer), std::string::npos)
        << "the restarted firmware answers";
    EXPECT_EQ(sim_->reset_count(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, FirmwareRestart, testing::ValuesIn(restart_cases()),
                         [](const testing::TestParamInfo<RestartCase>& info) { return case_name(info.param); });

class RestartInput : public SimFixture {};

TEST_F(RestartInput, BytesBehindTheRestartCommandAreNotTaken)
{
    launch(qpsim::Options{});
    boot_firmware();
    line_.write("AT+Z\r\nAT+SSID=!late\r\n");
    const std::string got = line_.read_until("ready\r\n");
    EXPECT_EQ(got.rfind("+OK\r\n\r\nsecboot running", 0), 0u) << got;
    EXPECT_EQ(sim_->saved_config("SSID"), "");
}

} // namespace
} // namespace simtest
