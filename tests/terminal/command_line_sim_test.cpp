// The command line and the quick commands end to end: the monitor thread
// holds the port open to the simulated module, the commands reach its AT
// firmware or shell, and its replies come back into the log view.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <thread>

#include "core/control_ids.h"
#include "app/dispatch.h"
#include "core/headless_window.h"
#include "conf/vt_conf.h"
#include "serial/terminal_port.h"
#include "terminal/port_list.h"
#include "sim/simulator.h"
#include "terminal/command_line.h"
#include "tests/conf/key_file_fixture.h"
#include "tests/support/waiting.h"

namespace {

using namespace std::chrono_literals;
// Generous: the module answers within milliseconds.
constexpr auto reply_bound = 10s;


// Runs the command line and the quick commands over an open port to a simulated module and back
// into the log view. A test calls start first with the firmware and the send mode, as there is no
// SetUp; then it clears, sends and looks at both ends, the bytes the simulator received and the
// text in the window. Replies arrive some time after the send, so checks on them wait under a
// bound. TearDown closes the port before it stops the simulator and goes back to the old folder.
class CommandLineOnModule : public testing::Test {
protected:
    void start(qpsim::Firmware firmware, bool hex)
    {
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        // Noted before the change of folder, so that TearDown can go back even if a later step of
        // start fails.
        old_cwd = cwd;
        ASSERT_EQ(::chdir(work.path().c_str()), 0);
        // A copy in the work folder: quick commands rewrite the key file when sent, and the
        // shipped one must stay as it is.
        write_file("quellport.conf", read_file(QUELLPORT_SHIPPED_KEY_FILE));

        qpsim::Options options;
        options.firmware = firmware;
        sim = std::make_unique<qpsim::Simulator>(options);
        ASSERT_TRUE(sim->start(devices.path()));
        ::setenv("QUELLPORT_DEVICES", devices.path().c_str(), 1);
        ASSERT_TRUE(sim->wait_mode(true, reply_bound));

        // The order counts: the device folder is published before the port list is filled, and the
        // box is set before the port opens, because the console takes its state at that moment.
        fill_comlist(window);
        window.set_check(idc::hex_send, hex ? BST_CHECKED : 0);
        load_atcmd_form_conf(window);
        dispatch_command(window, console, idc::open_port);
        // The link need not be there when the command returns, so the test waits for it before it
        // asks for the send mode.
        ASSERT_TRUE(wait_until([&] { return console.front.open_link() != nullptr; }));
        ASSERT_EQ(console.front.hexsend(), hex);
    }

    // Also runs after a start that ended early at a failed ASSERT, hence the checks for an open
    // link, a simulator and a noted folder before each is used.
    void TearDown() override
    {
        if (console.front.open_link()) {
            dispatch_command(window, console, idc::close_port);
            // Waits until the window reports the port closed, so that the simulator is not stopped
            // under a port still in use.
            EXPECT_TRUE(wait_until([&] {
                return window.text(idc::status) == "串口已关闭！" && !window.is_enabled(idc::stop_upgrade);
            }));
        }
        if (sim) sim->stop();
        if (!old_cwd.empty()) {
            EXPECT_EQ(::chdir(old_cwd.c_str()), 0);
        }
    }

    std::string log() { return window.text(idc::log_view); }
    // Empties both ends, so that a later wait cannot be met by bytes or text from an earlier
    // command.
    void clear()
    {
        sim->clear_received();
        window.delete_head(idc::log_view, -1);
    }
    bool log_shows(const std::string& text)
    {
        return wait_until([&] { return log().find(text) != std::string::npos; });
    }

    TempFolder work;
    TempFolder devices;
    std::unique_ptr<qpsim::Simulator> sim;
    // One window serves the whole process, so what a test leaves in it is still there when the
    // next one calls start.
    HeadlessWindow& window = process_window();
    WindowConsole console;
    CommandHistory history;
    std::string old_cwd;
};

// Reads the key file by its relative name, so it works only after start has changed the folder.
// Edit 40035 is looked up as ATCMD_40035.
std::string stored(int edit)
{
    char value[256] = {};
    vt_conf_get_key_4str("quellport.conf", "ATCOMMAND", ("ATCMD_" + std::to_string(edit)).c_str(), value);
    return value;
}

TEST_F(CommandLineOnModule, EveryShippedQueryIsAnswered)
{
    start(qpsim::Firmware::w60x, false);
    for (const idc::QuickRow& row : idc::quick_rows) {
        for (int edit : {row.left_edit, row.right_edit}) {
            std::string command = window.text(edit);
            // Picks the queries out of the shipped commands: AT+, a name, =?. The size check keeps
            // the two ends from overlapping.
            if (command.rfind("AT+", 0) != 0 || command.size() < 5 || command.substr(command.size() - 2) != "=?")
                continue;
            SCOPED_TRACE(command);
            // Takes off three characters in front and two behind: AT+QMAC=? has nine, so four are
            // left, QMAC.
            std::string name = command.substr(3, command.size() - 5);
            clear();
            send_at_command(window, console.front, edit);
            EXPECT_TRUE(sim->wait_received(command + "\r\n", reply_bound));
            // The expected value comes from the simulator's own settings, so the shipped key file
            // may gain queries without a change here.
            EXPECT_TRUE(log_shows("+OK=" + sim->config(name)));
            EXPECT_EQ(log().find("+ERR"), std::string::npos) << log();
        }
    }
}

TEST_F(CommandLineOnModule, QuickCommandIsSentAndRemembered)
{
    start(qpsim::Firmware::w60x, false);
    const int edit = idc::quick_rows[0].left_edit;
    EXPECT_EQ(window.text(edit), "AT");
    window.set_text(edit, "AT+WPRT=!2");
    clear();
    EXPECT_EQ(send_at_command(window, console.front, edit), 0);
    EXPECT_TRUE(sim->wait_received("AT+WPRT=!2\r\n", reply_bound));
    EXPECT_TRUE(log_shows("+OK"));
    EXPECT_TRUE(wait_until([&] { return sim->config("WPRT") == "2"; }));
    EXPECT_EQ(stored(edit), "AT+WPRT=!2");

    // A second window filled from the same file shows what the next program start would show.
    HeadlessWindow next_start;
    load_atcmd_form_conf(next_start);
    EXPECT_EQ(next_start.text(edit), "AT+WPRT=!2");
}

TEST_F(CommandLineOnModule, CommandLineReachesTheFirmware)
{
    start(qpsim::Firmware::w60x, false);
    clear();
    window.set_text(idc::command_line, "AT+SSID=!quellport");
    EditProc4command(window, history, console.front, CommandKey::enter);
    // The command line ends with a carriage return alone, the quick commands above with CR LF.
    EXPECT_TRUE(sim->wait_received("AT+SSID=!quellport\r", reply_bound));
    EXPECT_TRUE(log_shows("+OK"));
    EXPECT_TRUE(wait_until([&] { return sim->config("SSID") == "quellport"; }));

    // Without this the first sending would satisfy the wait below.
    clear();
    EditProc4command(window, history, console.front, CommandKey::up);
    EditProc4command(window, history, console.front, CommandKey::enter);
    EXPECT_TRUE(sim->wait_received("AT+SSID=!quellport\r", reply_bound)) << "the recalled command is sent again";
    // The exact comparison also shows that Up by itself sent nothing.
    EXPECT_EQ(sim->received_bytes(), "AT+SSID=!quellport\r");
}

TEST_F(CommandLineOnModule, HexModeFromTheCheckBox)
{
    start(qpsim::Firmware::w60x, true);
    clear();
    window.set_text(idc::command_line, "41 54");
    EditProc4command(window, history, console.front, CommandKey::enter);
    EXPECT_TRUE(sim->wait_received("AT\r", reply_bound));
    EXPECT_TRUE(log_shows("+OK"));

    // The quick command sends no line end in hex mode: the module waits.
    const int edit = idc::quick_rows[0].right_edit;
    // The line end is therefore typed as bytes, 0d 0a. The key file keeps the hex text, not the
    // decoded command.
    window.set_text(edit, "41 54 0d 0a");
    clear();
    send_at_command(window, console.front, edit);
    EXPECT_TRUE(sim->wait_received("AT\r\n", reply_bound));
    EXPECT_TRUE(log_shows("+OK"));
    EXPECT_EQ(stored(edit), "41 54 0d 0a");
}

TEST_F(CommandLineOnModule, ShellSlotsOnRtThreadFirmware)
{
    start(qpsim::Firmware::rtthread, false);
    const int version = 40090;
    ASSERT_EQ(window.text(version), "version");
    clear();
    send_at_command(window, console.front, version);
    EXPECT_TRUE(log_shows("RT -     Thread Operating System"));

    clear();
    // Read before the command goes out, as the restart may come before the next line runs.
    const int before = sim->reset_count();
    send_at_command(window, console.front, 40091);
    EXPECT_TRUE(sim->wait_received("reboot\r\n", reply_bound));
    EXPECT_TRUE(log_shows("reboot")) << "the shell echoes the command";
    EXPECT_TRUE(wait_until([&] { return sim->reset_count() > before; })) << "the module restarts";
    EXPECT_TRUE(log_shows("secboot running")) << "its boot banner reaches the log";
}

}  // namespace
