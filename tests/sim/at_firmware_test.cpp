// The simulated AT firmware, driven through the pseudo-terminal.
#include "tests/sim/test_line.h"

namespace simtest {
namespace {

// Starts the simulator with default options and reads the boot text before each test, so that the
// first reply is not mixed with it. The fatal assertion in SetUp keeps the test body from running
// if the firmware did not come up.
class AtFirmware : public SimFixture {
protected:
    void SetUp() override
    {
        launch(qpsim::Options{});
        ASSERT_NE(boot_firmware().find("AT firmware ready"), std::string::npos);
    }
};

// The command stands without its line end, while the reply is complete, including the empty line
// after it.
struct Exchange {
    const char* command;
    const char* reply;
};

// The cases run in order on one firmware and build on each other: LKSTT answers 0 at first and
// gives addresses once SSID=home has been set. A channel list set as 0421 reads back as 421. The
// errors differ by cause: -4 for a bad value, -3 for setting a value that can only be queried, -2
// for an unknown command and -1 for a malformed line.
TEST_F(AtFirmware, AnswersQueriesSettingsAndErrors)
{
    const Exchange cases[] = {
        {"AT", "+OK\r\n\r\n"},
        {"AT+WPRT=?", "+OK=0\r\n\r\n"},
        {"at+wprt=?", "+OK=0\r\n\r\n"},
        {"AT+CHLL=?", "+OK=3fff\r\n\r\n"},
        {"AT+CHL=?", "+OK=0\r\n\r\n"},
        {"AT+LKSTT=?", "+OK=0\r\n\r\n"},
        {"AT+APLKSTT=?", "+OK=0\r\n\r\n"},
        {"AT+QMAC=?", "+OK=286DCD5A0102\r\n\r\n"},
        {"AT+BSSID=?", "+OK=0\r\n\r\n"},
        {"AT+ATRM=?", "+OK=0,0,\"192.168.1.100\",8080\r\n\r\n"},
        {"AT+SSID=home", "+OK\r\n\r\n"},
        {"AT+SSID=?", "+OK=home\r\n\r\n"},
        {"AT+LKSTT=?", "+OK=1,\"192.168.1.101\",\"255.255.255.0\",\"192.168.1.1\",\"192.168.1.1\",\"0.0.0.0\"\r\n\r\n"},
        {"AT+KEY=!0,1,secret", "+OK\r\n\r\n"},
        {"AT+KEY=?", "+OK=0,1,secret\r\n\r\n"},
        {"AT+CHLL=0421", "+OK\r\n\r\n"},
        {"AT+CHLL=?", "+OK=421\r\n\r\n"},
        {"AT+WPRT=9", "+ERR=-4\r\n\r\n"},
        {"AT+WPRT=x", "+ERR=-4\r\n\r\n"},
        {"AT+KEY=nocomma", "+ERR=-4\r\n\r\n"},
        {"AT+LKSTT=1", "+ERR=-3\r\n\r\n"},
        {"AT+NOSUCH=?", "+ERR=-2\r\n\r\n"},
        {"AT+WPRT", "+ERR=-1\r\n\r\n"},
        {"HELLO", "+ERR=-1\r\n\r\n"},
        {"AT+RST", "+ERR=-2\r\n\r\n"},
    };
    for (const Exchange& c : cases)
        EXPECT_EQ(at(c.command), c.reply) << c.command;
    // The lookup takes names in any case and with or without the AT+ prefix.
    EXPECT_EQ(sim_->config("ssid"), "home");
    EXPECT_EQ(sim_->config("AT+KEY"), "0,1,secret");
}

TEST_F(AtFirmware, AcceptsCrLfAndSeesExactlyWhatWasSent)
{
    sim_->clear_received();
    line_.write("AT+APSSID=!my ap\r\n");
    EXPECT_EQ(line_.read_until("\r\n\r\n"), "+OK\r\n\r\n");
    // A carriage return alone already ends a command, so the reply can arrive before the simulator
    // has read the line feed. Without this wait the comparison of received bytes could miss it.
    ASSERT_TRUE(sim_->wait_received("\r\n", 2s));
    EXPECT_EQ(sim_->received_bytes(), "AT+APSSID=!my ap\r\n");
    EXPECT_EQ(sim_->saved_config("APSSID"), "my ap");
}

// The exclamation mark saves the value and is not part of it. ATM is set without one, so it holds
// only until the restart and then returns to 0.
TEST_F(AtFirmware, SavedValuesSurviveARestartAndRamValuesDoNot)
{
    EXPECT_EQ(at("AT+SSID=!kept"), "+OK\r\n\r\n");
    EXPECT_EQ(at("AT+ATM=1"), "+OK\r\n\r\n");
    EXPECT_EQ(at("AT+ATM=?"), "+OK=1\r\n\r\n");
    boot_firmware();
    EXPECT_EQ(at("AT+SSID=?"), "+OK=kept\r\n\r\n");
    EXPECT_EQ(at("AT+ATM=?"), "+OK=0\r\n\r\n");
}

TEST_F(AtFirmware, AtZAnswersThenRestarts)
{
    const int before = sim_->reset_count();
    line_.write("AT+Z\r\n");
    const std::string got = line_.read_until("AT firmware ready\r\n");
    // Searching backwards from position 0 tests for a prefix: the answer must come before any boot
    // text.
    EXPECT_EQ(got.rfind("+OK\r\n\r\n", 0), 0u) << got;
    EXPECT_NE(got.find("secboot running"), std::string::npos);
    EXPECT_EQ(sim_->reset_count(), before + 1);
}

// The reset clears the saved values while the running ones stay, so SSID still reads mine until
// AT+Z loads the configuration again.
TEST_F(AtFirmware, FactoryResetTakesEffectAtTheNextRestart)
{
    EXPECT_EQ(at("AT+SSID=!mine"), "+OK\r\n\r\n");
    EXPECT_EQ(at("AT+RSTF"), "+OK\r\n\r\n");
    EXPECT_EQ(at("AT+SSID=?"), "+OK=mine\r\n\r\n");
    line_.write("AT+Z\r");
    line_.read_until("AT firmware ready\r\n");
    EXPECT_EQ(at("AT+SSID=?"), "+OK=\r\n\r\n");
    EXPECT_EQ(sim_->saved_config("SSID"), "");
}

// The command that turns echo on is not echoed itself, but the one that turns it off still is.
// Echo is then switched on once more, so that the restart has something to undo.
TEST_F(AtFirmware, EchoIsOffAtBootAndToggles)
{
    EXPECT_EQ(at("AT+E"), "+OK\r\n\r\n");
    EXPECT_EQ(at("AT+WPRT=?"), "AT+WPRT=?\r+OK=0\r\n\r\n");
    EXPECT_EQ(at("AT+E"), "AT+E\r+OK\r\n\r\n");
    EXPECT_EQ(at("AT+WPRT=?"), "+OK=0\r\n\r\n");
    EXPECT_EQ(at("AT+E"), "+OK\r\n\r\n");
    boot_firmware();
    EXPECT_EQ(at("AT+WPRT=?"), "+OK=0\r\n\r\n");
}

// Values set this way read back unchanged through the AT command. The query-only LKSTT and an
// unknown name are refused, and reading an unknown name gives an empty string.
TEST_F(AtFirmware, TestsCanSetAndReadTheConfiguration)
{
    EXPECT_TRUE(sim_->set_config("chll", "123456789"));
    EXPECT_EQ(at("AT+CHLL=?"), "+OK=123456789\r\n\r\n");
    EXPECT_FALSE(sim_->set_config("LKSTT", "1"));
    EXPECT_FALSE(sim_->set_config("NOSUCH", "1"));
    EXPECT_EQ(sim_->config("NOSUCH"), "");
}

// Faults of the firmware, each through its library call.

TEST_F(AtFirmware, SilentFirmwareAnswersNothing)
{
    sim_->set_silent_at(true);
    line_.write("AT+WPRT=?\r");
    EXPECT_EQ(line_.read_for(300ms), "");
    // Proves that the command did arrive, so the silence above comes from the firmware and not
    // from a lost write.
    ASSERT_TRUE(sim_->wait_received("AT+WPRT=?\r", 1s));
    sim_->set_silent_at(false);
    EXPECT_EQ(at("AT+WPRT=?"), "+OK=0\r\n\r\n");
}

TEST_F(AtFirmware, SplitRepliesComeInPiecesWithPauses)
{
    sim_->set_split_replies(40);
    line_.write("AT+QMAC=?\r");
    std::vector<std::string> reads;
    std::string all;
    const auto end = Clock::now() + 3s;
    while (all.find("\r\n\r\n") == std::string::npos && Clock::now() < end) {
        // Waits for the first byte of a piece and then collects for 5 ms, short enough that
        // separate pieces are not joined. The whole reply has 20 characters; at least three reads
        // and a first one of at most three characters show that it was split.
        const std::string piece = line_.read_count(1, 1s);
        std::string more = piece + line_.read_for(5ms);
        if (!more.empty())
            reads.push_back(more);
        all += more;
    }
    EXPECT_EQ(all, "+OK=286DCD5A0102\r\n\r\n");
    EXPECT_GE(reads.size(), 3u);
    EXPECT_LE(reads.front().size(), 3u);
}

TEST_F(AtFirmware, TrailingEmptyLineComesInAWriteOfItsOwn)
{
    sim_->set_late_empty_line(150);
    line_.write("AT+WPRT=?\r");
    EXPECT_EQ(line_.read_until("\r\n"), "+OK=0\r\n");
    // The 30 ms of silence lie inside the delay of the empty line, which shows that it was not
    // sent along with the reply.
    EXPECT_EQ(line_.read_for(30ms), "");
    EXPECT_EQ(line_.read_until("\r\n", 2s), "\r\n");
}

// The error applies to setting and querying the named command, and other commands still work. The
// refused key was not stored, so after the empty name lifts the fault KEY reads 0,0 and no
// password.
TEST_F(AtFirmware, NamedCommandFailsWithItsErrorCode)
{
    sim_->set_error_reply("key", -5);
    EXPECT_EQ(at("AT+KEY=!0,1,pw"), "+ERR=-5\r\n\r\n");
    EXPECT_EQ(at("AT+KEY=?"), "+ERR=-5\r\n\r\n");
    EXPECT_EQ(at("AT+SSID=?"), "+OK=\r\n\r\n");
    sim_->set_error_reply("");
    EXPECT_EQ(at("AT+KEY=?"), "+OK=0,0,\r\n\r\n");
}

// An ignored command has no effect besides its missing answer: the SSID is not saved and AT+Z does
// not restart. An empty name ends the fault.
TEST_F(AtFirmware, NamedCommandIsIgnored)
{
    sim_->set_no_reply("ssid");
    line_.write("AT+SSID=!quiet\r");
    EXPECT_EQ(line_.read_for(300ms), "");
    EXPECT_EQ(sim_->saved_config("SSID"), "");
    EXPECT_EQ(at("AT+KEY=?"), "+OK=0,0,\r\n\r\n");

    const int before = sim_->reset_count();
    sim_->set_no_reply("Z");
    line_.write("AT+Z\r");
    EXPECT_EQ(line_.read_for(300ms), "");
    EXPECT_EQ(sim_->reset_count(), before);
    sim_->set_no_reply("");
    EXPECT_EQ(at("AT+SSID=!loud"), "+OK\r\n\r\n");
}

// The other firmware kinds.

class OtherFirmware : public SimFixture {};

// This fixture launches nothing by itself, so each test first picks its firmware or chip. The OK
// must come ahead of the boot text, as with AT+Z.
TEST_F(OtherFirmware, EspAnswersAtRstAndRestarts)
{
    qpsim::Options options;
    options.firmware = qpsim::Firmware::esp;
    launch(options);
    boot_firmware();
    const int before = sim_->reset_count();
    line_.write("AT+RST\r\n");
    const std::string got = line_.read_until("ready\r\n");
    EXPECT_EQ(got.rfind("OK\r\n", 0), 0u) << got;
    EXPECT_EQ(sim_->reset_count(), before + 1);
}

TEST_F(OtherFirmware, RtThreadShellPromptsEchoesAndReboots)
{
    qpsim::Options options;
    options.firmware = qpsim::Firmware::rtthread;
    launch(options);
    EXPECT_NE(boot_firmware().find("Thread Operating System"), std::string::npos);
    line_.write("hello\r");
    // The shell echoes the typed line with a full line end although only a carriage return was
    // sent, and the prompt marks the end of the answer.
    EXPECT_EQ(line_.read_until("msh />"), "hello\r\nhello: command not found.\r\nmsh />");
    const int before = sim_->reset_count();
    line_.write("reboot\r\n");
    EXPECT_NE(line_.read_until("msh />").find("secboot running"), std::string::npos);
    EXPECT_EQ(sim_->reset_count(), before + 1);
}

TEST_F(OtherFirmware, W800BootsWithoutTheSecbootLine)
{
    qpsim::Options options;
    options.chip = qpsim::Chip::w800;
    launch(options);
    const std::string banner = boot_firmware();
    // The chip's name is checked as well, so an empty banner could not pass for one without the
    // secboot line.
    EXPECT_EQ(banner.find("secboot"), std::string::npos);
    EXPECT_NE(banner.find("W800"), std::string::npos);
}

} // namespace
} // namespace simtest
