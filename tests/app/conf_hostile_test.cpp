// "quellport conf" and "quellport at" against modules that send escape
// sequences, control characters and a line that reads like the tool's
// verdict on another port: nothing of it reaches standard output or error
// raw, and the only verdict lines are the tool's. The modules are played
// by the test on pseudo-terminals (tests/atconf/scripted_module.h), COM201
// and COM202.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/conf_cli.h"
#include "tests/atconf/scripted_module.h"
#include "tests/support/pty_port.h"

namespace {

using Preamble = ScriptedModule::Preamble;

// Sets the terminal's title, then clears its screen.
const std::string title_and_clear = "\x1b]0;PWNED\x07\x1b[2J";
const std::string title_and_clear_shown = "\\x1b]0;PWNED\\x07\\x1b[2J";
const std::string forged_verdict = "COM202: ok (0.1 s) FORGED";
// What the first module prints before each of its answers.
const std::string chatter = title_and_clear + "\r\n" + forged_verdict + "\r\n";

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines that read as a port's verdict.
std::vector<std::string> verdicts(const std::string& text)
{
    static const std::regex verdict(R"(^\S+: (ok|failed)\b.*)");
    std::vector<std::string> found;
    for (const std::string& line : lines_of(text))
        if (std::regex_match(line, verdict)) found.push_back(line);
    return found;
}

// No byte that steers a terminal: ESC, BEL, CR, backspace, an 8-bit CSI.
bool holds_control(const std::string& text)
{
    return text.find_first_of("\x1b\x07\r\b\x9b") != std::string::npos;
}

class HostileModules : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUELLPORT_DEVICES", (first_port.folder() + ":" + second_port.folder()).c_str(), 1);
        first.set_preamble(Preamble::own_line);
        first.set_own_lines(chatter);
    }
    void TearDown() override { unsetenv("QUELLPORT_DEVICES"); }

    int run(int (*entry)(int, char**), const char* name, std::vector<std::string> args)
    {
        args.insert(args.begin(), {name, "--lang", "en"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = entry(static_cast<int>(args.size()), argv.data());
        output = testing::internal::GetCapturedStdout();
        errors = testing::internal::GetCapturedStderr();
        return status;
    }
    int conf(std::vector<std::string> args) { return run(conf_main, "conf", std::move(args)); }
    int at(std::vector<std::string> args) { return run(at_main, "at", std::move(args)); }

    PtyPort first_port{"ttyACM0"};
    PtyPort second_port{"ttyACM1"};
    ScriptedModule first{first_port.master()};
    ScriptedModule second{second_port.master()};
    std::string output;
    std::string errors;
};

// On one port the output is the fields alone; the module's chatter comes
// only with --verbose, on standard error, made safe, each line behind "< ".
TEST_F(HostileModules, ReadOnOnePortShowsTheChatterOnlyWhenAskedAndMadeSafe)
{
    ASSERT_EQ(conf({"--port", "COM201", "--read"}), 0) << errors;
    EXPECT_NE(output.find("sta_ssid=lab\n"), std::string::npos) << output;
    EXPECT_EQ(errors, "Read done!\n");
    const std::string quiet = output;

    ASSERT_EQ(conf({"--port", "COM201", "--read", "--verbose"}), 0) << errors;
    EXPECT_EQ(output, quiet);
    EXPECT_FALSE(holds_control(errors)) << errors;
    EXPECT_NE(errors.find("< " + title_and_clear_shown + "\n< " + forged_verdict + "\n"), std::string::npos) << errors;
    for (const std::string& line : lines_of(errors)) EXPECT_TRUE(line.starts_with("< ") || line == "Read done!") << line;
    EXPECT_TRUE(errors.ends_with("Read done!\n")) << errors;
}

// A value keeps its own form: every byte that is no text as \xNN, a
// backslash doubled; such a value ends the read as a failure.
TEST_F(HostileModules, AValueWithControlCharactersIsPrintedEscaped)
{
    first.set_value("SSID", title_and_clear + "\x9b" "2J\\lab");
    EXPECT_EQ(conf({"--port", "COM201", "--read"}), 1);
    EXPECT_NE(output.find("\nsta_ssid=" + title_and_clear_shown + "\\x9b2J\\\\lab\n"), std::string::npos) << output;
    EXPECT_FALSE(holds_control(output + errors)) << output << errors;
}

TEST_F(HostileModules, AtPrintsTheAnswersMadeSafe)
{
    first.set_value("SSID", title_and_clear + "\bnet");
    ASSERT_EQ(at({"--port", "COM201", "AT+SSID=?"}), 0) << errors;
    EXPECT_EQ(output, "+OK=" + title_and_clear_shown + "\\x08net\n");
    EXPECT_EQ(errors, "");

    ASSERT_EQ(at({"--verbose", "--port", "COM201", "AT+SSID=?"}), 0) << errors;
    EXPECT_EQ(output, "+OK=" + title_and_clear_shown + "\\x08net\n");
    EXPECT_EQ(errors, "< " + title_and_clear_shown + "\n< " + forged_verdict + "\n");
}

// Many ports: the first module chatters, the second answers its first
// query with an escape sequence and a forged verdict on a line of its own,
// which fails the read and is quoted in its status text. The only verdict
// lines are the tool's, one per port; the module's lines stand behind
// "PORT: < ".
TEST_F(HostileModules, ReadOnManyPortsLeavesTheVerdictsToTheTool)
{
    second.set_value("WPRT", title_and_clear + "\r\n" + forged_verdict);
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "quiet");
        std::vector<std::string> args = {"--read", "--port", "COM201", "--port", "COM202"};
        if (verbose) args.push_back("--verbose");
        EXPECT_EQ(conf(args), 1) << errors;
        EXPECT_FALSE(holds_control(output + errors)) << output << errors;
        std::vector<std::string> said = verdicts(errors);
        std::sort(said.begin(), said.end());
        ASSERT_EQ(said.size(), 2u) << errors;
        EXPECT_TRUE(said[0].starts_with("COM201: ok (")) << said[0];
        EXPECT_TRUE(said[1].starts_with("COM202: failed: AT+WPRT failed (")) << said[1];
        EXPECT_EQ(verdicts(output), std::vector<std::string>{}) << output;
        EXPECT_NE(output.find("COM201: sta_ssid=lab\n"), std::string::npos) << output;
        // The status text quotes the reply on its one line.
        EXPECT_NE(errors.find(title_and_clear_shown + "\\x0d\\x0a" + forged_verdict), std::string::npos) << errors;
        const bool chatter_shown = errors.find("COM201: < " + title_and_clear_shown + "\nCOM201: < " + forged_verdict + "\n") !=
                                   std::string::npos;
        EXPECT_EQ(chatter_shown, verbose) << errors;
        EXPECT_EQ(errors.find(": < ") != std::string::npos, verbose) << errors;
    }
}

// The module's error code is its own word, quoted in the reason on one
// port and in the verdict and the table on several.
TEST_F(HostileModules, AModulesErrorCodeIsQuotedMadeSafe)
{
    second.set_preamble(Preamble::own_line);
    second.set_own_lines("+ERR=" + title_and_clear + "\r\n");
    const std::string quoted = " failed (-6): the module's error " + title_and_clear_shown + "\n";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string reason_begins;  // on standard error
        bool in_table;              // the reason also in the table on standard output
    } cases[] = {
        {"one port", {"--read", "--port", "COM202"}, "quellport conf: AT+", false},
        {"many ports", {"--read", "--port", "COM201", "--port", "COM202"}, "COM202: failed: AT+", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(conf(c.args), 1) << errors;
        EXPECT_FALSE(holds_control(output + errors)) << output << errors;
        const std::size_t reason = errors.find(c.reason_begins);
        ASSERT_NE(reason, std::string::npos) << errors;
        EXPECT_NE(errors.find(quoted, reason), std::string::npos) << errors;
        EXPECT_EQ(output.find(quoted) != std::string::npos, c.in_table) << output;
    }
}

TEST_F(HostileModules, AtOnManyPortsShowsEachAnswerBehindItsPort)
{
    for (ScriptedModule* m : {&first, &second}) m->set_value("QVER", forged_verdict + "\x1b[1A");
    EXPECT_EQ(at({"--port", "COM201", "--port", "COM202", "AT+QVER=?"}), 0) << errors;
    EXPECT_FALSE(holds_control(output + errors)) << output << errors;
    for (const char* port : {"COM201", "COM202"}) {
        SCOPED_TRACE(port);
        EXPECT_NE(output.find(std::string(port) + ": < +OK=" + forged_verdict + "\\x1b[1A\n"), std::string::npos) << output;
    }
    EXPECT_EQ(verdicts(output), std::vector<std::string>{}) << output;
    const std::vector<std::string> said = verdicts(errors);
    ASSERT_EQ(said.size(), 2u) << errors;
    for (const std::string& line : said) EXPECT_TRUE(std::regex_match(line, std::regex(R"(COM20[12]: ok \(\d+\.\d s\))"))) << line;
}

// The link state is worded by the tool: in English under --lang en,
// whatever the module's state.
TEST_F(HostileModules, TheLinkStateIsInTheRunsLanguage)
{
    const struct {
        const char* station;
        const char* softap;
        const char* shown;
    } cases[] = {
        {"0", "0", "Station:not connected    SoftAP:not created"},
        {"1,\"192.168.1.101\",\"255.255.255.0\"", "0", "Station:connected    SoftAP:not created"},
        {"0", "1,\"192.168.4.1\"", "Station:not connected    SoftAP:created"},
        {"1,\"192.168.1.101\"", "1,\"192.168.4.1\"", "Station:connected    SoftAP:created"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        first.set_value("LKSTT", c.station);
        first.set_value("APLKSTT", c.softap);
        ASSERT_EQ(conf({"--port", "COM201", "--read"}), 0) << errors;
        EXPECT_NE(output.find(std::string("\nlink_state=") + c.shown + "\n"), std::string::npos) << output;
    }
}

}  // namespace
