// "quellport conf" and "quellport at" against the simulated module:
// in-process through conf_main and at_main, and as the program when it is
// built.
#include "app/conf_cli.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/waiting.h"
#include "tests/upgrade/module_fixture.h"

namespace {

// What a read prints for a freshly started simulator, compared whole, so the order of the fields
// and the lines with empty values count as well. A changed default in the simulator has to be
// followed here.
const char factory_fields[] =
    "wifi_mode=0\n"
    "reconnect_mode=0\n"
    "auto_udp=0\n"
    "auto_server=0\n"
    "auto_address=192.168.1.100\n"
    "auto_timeout=\n"
    "auto_port=8080\n"
    "link_state=Station:未连接    SoftAP:未创建\n"
    "channel_list=1 2 3 4 5 6 7 8 9 10 11 12 13 14\n"
    "sta_ssid=\n"
    "sta_password=\n"
    "bssid=\n"
    "ap_ssid=quellport-sim\n"
    "ap_password=\n"
    "ap_encryption=0\n"
    "ap_channel=0\n";

// The same in English: the values as the module sent them, the link state
// in the program's words.
std::string english_factory_fields()
{
    // Only the link state differs between the languages. If the Chinese text were no longer in the
    // fields, find would give npos and replace would throw, so the test could not go on with an
    // unchanged copy.
    std::string fields = factory_fields;
    const std::string chinese = "Station:未连接    SoftAP:未创建";
    return fields.replace(fields.find(chinese), chinese.size(), "Station:not connected    SoftAP:not created");
}

class ConfCli : public ModuleFixture {
protected:
    // Each test starts its own simulator with default options, so settings, error replies and
    // reset counts do not pass from one test to the next.
    void SetUp() override { start_module(qpsim::Options{}); }
    // The status texts the tests look for are Chinese unless a case asks
    // for a language itself.
    int run(int (*entry)(int, char**), const char* name, std::vector<std::string> args)
    {
        // The prefix matches "--lang en", "--lang=en" and a last "--lang" without its value. That
        // last form must not get the default in front of it, as the missing value is what its case
        // tests.
        const bool chosen = std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--lang", 0) == 0; });
        if (!chosen) args.insert(args.begin(), {"--lang", "zh"});
        // Inserted after the language, so the name ends up first, as argv[0]: "conf", "--lang",
        // "zh", then the caller's arguments.
        args.insert(args.begin(), name);
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so both insertions have to be done before; a
        // later one could move the strings and leave argv dangling.
        for (std::string& a : args) argv.push_back(a.data());
        // The null closes argv as it does for main, and the count passed on leaves it out.
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = entry(static_cast<int>(args.size()), argv.data());
        output = testing::internal::GetCapturedStdout();
        errors = testing::internal::GetCapturedStderr();
        return status;
    }
    int conf(std::vector<std::string> args) { return run(conf_main, "conf", std::move(args)); }
    int at(std::vector<std::string> args) { return run(at_main, "at", std::move(args)); }
    // Looks through the standard error of the latest run only, since each run replaces both
    // captured texts.
    bool said(const std::string& text) const { return errors.find(text) != std::string::npos; }

    std::string output;
    std::string errors;
};

TEST_F(ConfCli, ReadPrintsEveryField)
{
    EXPECT_EQ(conf({"--port", sim->device_link(), "--read"}), 0) << errors;
    EXPECT_EQ(output, factory_fields);
    EXPECT_TRUE(said("读取成功!\n")) << errors;
    EXPECT_STREQ(getenv("QUELLPORT_DEVICES"), (dir / "dev").c_str()) << "the caller's device folders are restored";
}

TEST_F(ConfCli, WriteChangesTheGivenFieldsAndKeepsTheOthers)
{
    ASSERT_TRUE(sim->set_config("SSID", "old"));
    ASSERT_TRUE(sim->set_config("KEY", "0,1,oldpass1"));
    ASSERT_TRUE(sim->set_config("APCHL", "1,3"));
    sim->clear_received();
    // The port is given as a COM name here, where the other tests pass a device path. Only four
    // fields are named; the rest of what is written has to come from the module's present
    // settings.
    EXPECT_EQ(conf({"--port", "COM" + std::to_string(sim->com_number()), "--write", "sta_ssid=new net", "auto_udp=1",
                    "ap_channel=6", "wifi_mode=3"}),
              0)
        << errors;
    EXPECT_EQ(output, "");
    EXPECT_TRUE(said("读取成功!\n配置成功!\n")) << errors;
    // One search for the whole run of commands also proves their order and that nothing stands
    // between them. The named auto_udp=1 becomes the first value of AT+ATRM, the key goes back as
    // 0,1,oldpass1, and the channel turns 1,3 into 1,6 with its first value kept.
    EXPECT_NE(sim->received_bytes().find("AT+WPRT=!3\r\nAT+ATM=!0\r\nAT+ATRM=!1,0,192.168.1.100,8080\r\n"
                                         "AT+SSID=!new net\r\nAT+KEY=!0,1,oldpass1\r\nAT+BSSID=!0\r\n"
                                         "AT+APSSID=!quellport-sim\r\nAT+APENCRY=!0\r\nAT+APCHL=!1,6\r\n"),
              std::string::npos)
        << sim->received_bytes();
    EXPECT_EQ(sim->saved_config("SSID"), "new net");
    EXPECT_EQ(sim->saved_config("KEY"), "0,1,oldpass1");
    EXPECT_EQ(sim->saved_config("APCHL"), "1,6");
}

TEST_F(ConfCli, FactoryReset)
{
    ASSERT_TRUE(sim->set_config("SSID", "mine"));
    EXPECT_EQ(conf({"--port", sim->device_link(), "--factory-reset"}), 0) << errors;
    EXPECT_TRUE(said("已经恢复出厂设置并重启!")) << errors;
    EXPECT_TRUE(sim->wait_mode(true, 10s));
    // The count is polled up to the helper's limit, so the check does not depend on the simulator
    // having recorded the reset already.
    EXPECT_TRUE(wait_until([this] { return sim->reset_count() == 1; }));
    // The SSID was set to "mine" above, so an empty one shows that the saved settings were really
    // replaced.
    EXPECT_EQ(sim->saved_config("SSID"), "");
}

TEST_F(ConfCli, BadArgumentsExitTwoWithTheReason)
{
    const std::string port = sim->device_link();
    struct Case {
        bool is_at;
        std::vector<std::string> args;
        std::string reason;
    };
    // The reasons are matched as parts of the error text, so a row can give just its telling
    // words. The SSID of 1013 bytes is turned down with the chain's own status text and not a
    // message of the argument parser, yet it ends with the same status 2.
    const Case cases[] = {
        {false, {"--read"}, "--port is required"},
        {false, {"--port", port}, "give one of --read, --write, --factory-reset"},
        {false, {"--port", port, "--read", "--factory-reset"}, "give one of"},
        {false, {"--port", port, "--write"}, "--write needs NAME=VALUE arguments"},
        {false, {"--port", port, "--read", "wifi_mode=1"}, "unexpected arguments"},
        {false, {"--port", port, "--write", "sta_ssid"}, "not NAME=VALUE: sta_ssid"},
        {false, {"--port", port, "--write", "ssid=x"}, "unknown field: ssid"},
        {false, {"--port", port, "--write", "link_state=x"}, "link_state is only read"},
        {false, {"--port", port, "--write", "auto_server=yes"}, "auto_server takes 0 or 1"},
        {false, {"--port", port, "--write", "wifi_mode=3a"}, "wifi_mode takes digits only"},
        {false, {"--port", port, "--write", "sta_ssid=a\r\nAT+Z"}, "sta_ssid holds a line end"},
        {false, {"--port", port, "--read", "--baud", "fast"}, "bad value for --baud: fast"},
        // Rates the terminal port cannot set would leave it at its old rate.
        {false, {"--port", port, "--read", "--baud", "57600"},
         "bad value for --baud: 57600 (the terminal port sets 2000000, 1000000, 921600, 460800, 115200, 38400, "
         "19200, 9600, 4800, 2400, 1200, 300)"},
        {true, {"--port", port, "--baud", "230400", "AT+QMAC"}, "bad value for --baud: 230400 (the terminal port sets"},
        {false, {"--port", "COMx", "--read"}, "not a COM name: COMx"},
        {false, {"--port", (dir / "none").string(), "--read"}, "not a serial device"},
        {false, {"--port", port, "--write", "sta_ssid=" + std::string(1013, 's')},
         "字段[Station's SSID]内容过长，配置未提交!"},
        {true, {"--port", port}, "no command given"},
        {true, {"AT+QMAC"}, "--port is required"},
        {true, {"--port", port, "AT+E\nAT+Z"}, "not a one-line command"},
        {true, {"--port", port, ""}, "not a one-line command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The simulator gathers bytes over all runs, so it is emptied to judge each case by its
        // own traffic.
        sim->clear_received();
        EXPECT_EQ(c.is_at ? at(c.args) : conf(c.args), 2);
        EXPECT_TRUE(said(c.reason)) << errors;
        EXPECT_EQ(output, "");
        // Commands that set a value carry "=!", those that ask carry "=?". A read is therefore
        // allowed here, and only a write fails the check.
        EXPECT_EQ(sim->received_bytes().find("=!"), std::string::npos) << "nothing written to the module";
    }
    EXPECT_EQ(conf({"--help"}), 0);
    EXPECT_NE(output.find("Usage: quellport conf"), std::string::npos);
}

TEST_F(ConfCli, AFailingCommandExitsOneAndIsNamed)
{
    // A write begins by reading the present settings, so the error already meets AT+KEY=? and no
    // field is written, not even the password that was given.
    sim->set_error_reply("KEY");
    EXPECT_EQ(conf({"--port", sim->device_link(), "--write", "sta_password=newpass1"}), 1);
    EXPECT_TRUE(said("AT指令[AT+KEY=?]接收到错误回复码[-4]!")) << errors;
    // Two lines tell of one failure: the chain's status text, then the tool's line with the
    // command, the exchange result -6 and the module's own code -4 with its meaning.
    EXPECT_TRUE(said("quellport conf: AT+KEY 失败 (-6): 模块错误码 -4: 无效的参数\n")) << errors;
    EXPECT_EQ(output, "");
    EXPECT_EQ(sim->received_bytes().find("=!"), std::string::npos) << "the read failed, so nothing was written";

    // The error reply is switched off first, so the second failure comes from silence alone. It
    // falls on AT+WPRT, the first command of the read, and its line ends at (-2) because no module
    // code arrived.
    sim->set_error_reply("");
    sim->set_silent_at(true);
    EXPECT_EQ(conf({"--port", sim->device_link(), "--read"}), 1);
    EXPECT_TRUE(said("接收AT指令[AT+WPRT=?]回复超时!")) << errors;
    EXPECT_TRUE(said("quellport conf: AT+WPRT 失败 (-2)\n")) << errors;
    EXPECT_EQ(output, "");
}

// Ctrl-C and the other stop signals end the chain at its wait, as a
// closing port does: the command named, exit status 1, the port closed.
TEST_F(ConfCli, AStopSignalEndsTheChain)
{
    // A module that does not answer holds the chain in its first wait, which gives the signal a
    // known place to arrive.
    sim->set_silent_at(true);
    std::thread ctrl_c([&] {
        // Sent only once the command has reached the module. SIGQUIT before the tool had its
        // handling in place would end the whole test process. If the command never comes, no
        // signal is sent and the checks below fail.
        if (sim->wait_received("AT+WPRT=?\r\n", 30s)) kill(getpid(), SIGQUIT);
    });
    EXPECT_EQ(conf({"--port", sim->device_link(), "--read"}), 1);
    ctrl_c.join();
    EXPECT_TRUE(said("AT指令[AT+WPRT=?]被中断!\n")) << errors;
    // The result -7 tells an interruption from the time-out, -2, which the same silent module
    // would lead to.
    EXPECT_TRUE(said("quellport conf: AT+WPRT 失败 (-7)\n")) << errors;
}

TEST_F(ConfCli, AtPrintsEachReplyAndStopsAtAFailure)
{
    EXPECT_EQ(at({"--port", sim->device_link(), "AT+QMAC", "AT+KEY=?"}), 0) << errors;
    EXPECT_EQ(output, "+OK=286DCD5A0102\n+OK=0,0,\n");
    EXPECT_EQ(errors, "");

    sim->clear_received();
    EXPECT_EQ(at({"--port", sim->device_link(), "AT+QMAC", "AT+NOSUCH", "AT+QVER"}), 1);
    // The reply before the failure stays printed; the failing command adds nothing to standard
    // output.
    EXPECT_EQ(output, "+OK=286DCD5A0102\n");
    EXPECT_TRUE(said("AT指令[AT+NOSUCH]接收到错误回复码[-2]!")) << errors;
    EXPECT_TRUE(said("quellport at: AT+NOSUCH 失败 (-6): 模块错误码 -2: 不支持的命令\n")) << errors;
    // Compared whole: AT+QVER does not appear, so the commands behind a failed one are not sent.
    EXPECT_EQ(sim->received_bytes(), "AT+QMAC\r\nAT+NOSUCH\r\n");
}

// A restart is followed by "AT" until the module answers again; its boot
// text is never taken for the next command's answer, and goes to standard
// error only with --verbose, each line behind "< ".
TEST_F(ConfCli, TheCommandAfterARestartWaitsForTheModule)
{
    EXPECT_EQ(at({"--port", sim->device_link(), "AT+Z", "AT+QMAC=?"}), 0) << errors;
    EXPECT_EQ(output, "+OK\n+OK=286DCD5A0102\n");
    EXPECT_EQ(errors, "") << "the boot text is shown only when asked";
    // The count runs on through the test, so the three restarts are checked as 1, 2 and 3.
    EXPECT_EQ(sim->reset_count(), 1);

    EXPECT_EQ(at({"--verbose", "--port", sim->device_link(), "AT+Z", "AT+QMAC=?"}), 0) << errors;
    EXPECT_EQ(output, "+OK\n+OK=286DCD5A0102\n");
    EXPECT_NE(errors.find("< AT firmware ready\n"), std::string::npos) << errors;
    // No CR or ESC may be left in what is shown, so the boot text has gone through the cutting
    // into lines and the escaping.
    EXPECT_EQ(errors.find_first_of("\r\x1b"), std::string::npos) << errors;
    EXPECT_EQ(sim->reset_count(), 2);

    EXPECT_EQ(conf({"--port", sim->device_link(), "--factory-reset"}), 0) << errors;
    // Checked without polling: when conf returns, the restart is already counted, and the read
    // that follows can start at once.
    EXPECT_EQ(sim->reset_count(), 3) << "the reset ends once the module is back";
    EXPECT_EQ(conf({"--port", sim->device_link(), "--read"}), 0) << errors;
    EXPECT_EQ(output, factory_fields);
}

// The texts in the language asked for, else [UI] lang of quellport.conf,
// else the locale's; the output (the fields) is the same in both but for
// the link state, which is in the program's words.
TEST_F(ConfCli, SpeaksTheLanguageChosen)
{
    struct Case {
        const char* what;
        std::vector<std::string> lang;                        // the --lang arguments
        std::vector<std::pair<const char*, const char*>> env;  // the locale
        const char* conf_lang;                                // [UI] lang, null for no key file
        const char* says;
    };
    // Where a row sets two sources they disagree, so the text shows which one won: --lang en
    // against a Chinese locale, lang=en in the key file against the same, LC_ALL=C.UTF-8 against a
    // Chinese LANG. With nothing set at all the texts are English.
    const Case cases[] = {
        {"--lang en", {"--lang", "en"}, {{"LC_ALL", "zh_CN.UTF-8"}}, nullptr, "Read done!\n"},
        {"--lang=en", {"--lang=en"}, {}, "zh", "Read done!\n"},
        {"--lang=zh", {"--lang=zh"}, {{"LANG", "en_GB.UTF-8"}}, nullptr, "读取成功!\n"},
        {"[UI] lang before the locale", {}, {{"LC_ALL", "zh_CN.UTF-8"}}, "en", "Read done!\n"},
        {"LC_ALL before LANG", {}, {{"LC_ALL", "C.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, nullptr, "Read done!\n"},
        {"LC_MESSAGES", {}, {{"LC_MESSAGES", "zh_TW.UTF-8"}}, nullptr, "读取成功!\n"},
        {"no locale", {}, {}, nullptr, "Read done!\n"},
    };
    const fs::path work = dir / "work";
    fs::create_directory(work);
    const fs::path back = fs::current_path();
    // The key file is looked for in the current folder, so the test moves to an empty one of its
    // own, where no other quellport.conf can decide the language.
    fs::current_path(work);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Locale variables and the key file are cleared for each row, or a row would inherit the
        // choice of the one before.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
        for (const auto& [name, value] : c.env) setenv(name, value, 1);
        fs::remove(work / "quellport.conf");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // conf_main reads it.
        if (c.conf_lang) std::ofstream(work / "quellport.conf") << "[UI]\nlang=" << c.conf_lang << "\n";
        // Called as it is, not through run(), which would choose Chinese.
        std::vector<std::string> plain = {"conf"};
        plain.insert(plain.end(), c.lang.begin(), c.lang.end());
        plain.insert(plain.end(), {"--port", sim->device_link(), "--read"});
        std::vector<char*> argv;
        for (std::string& a : plain) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // A check that does not end the test on failure, so the folder and the variables below are
        // still put back.
        EXPECT_EQ(conf_main(static_cast<int>(plain.size()), argv.data()), 0);
        output = testing::internal::GetCapturedStdout();
        errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors, c.says);
        // The expected status text tells the language of the row, and with it which form of the
        // link state to expect.
        EXPECT_EQ(output, std::string(c.says) == "Read done!\n" ? english_factory_fields() : factory_fields);
    }
    // The current folder and the environment belong to the whole process, so later tests in it
    // would otherwise run with this test's choices.
    fs::current_path(back);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    setenv("LANG", "C.UTF-8", 1);
}

// The same faults in English: the tool's result, the module's code and its
// meaning, the values --lang takes.
TEST_F(ConfCli, SaysTheModulesErrorInWords)
{
    const std::string port = sim->device_link();
    // The code -8 is for AT+KEY alone. It reaches the conf row, whose read asks for the key, while
    // AT+NOPE in the first row gets -2 as an unknown command.
    sim->set_error_reply("KEY", -8);
    struct Case {
        bool is_at;
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Status 1 stands for a failure the module reported, 2 for arguments that were turned down.
    // The value fr is refused with an English text, so a bad --lang does not choose the language
    // of its own message.
    const Case cases[] = {
        {true, {"--lang", "en", "--port", port, "AT+NOPE"}, 1,
         "AT command [AT+NOPE]: the module answered error code [-2]!\n"
         "quellport at: AT+NOPE failed (-6): the module's error -2: command not supported\n"},
        {false, {"--lang=en", "--port", port, "--read"}, 1,
         "AT command [AT+KEY=?]: the module answered error code [-8]!\n"
         "quellport conf: AT+KEY failed (-6): the module's error -8: busy\n"},
        {true, {"--lang", "fr", "--port", port, "AT"}, 2, "quellport at: --lang: fr is not one of zh, en\n"},
        {false, {"--port", port, "--read", "--lang"}, 2, "quellport conf: --lang: needs a value, one of zh, en\n"},
        {false, {"--port", port, "--read", "--restart-wait", "0"}, 2,
         "quellport conf: bad value for --restart-wait: 0 (seconds, 1 to 600)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(c.is_at ? at(c.args) : conf(c.args), c.status);
        // Standard error is compared whole, so an extra line would fail too.
        EXPECT_EQ(errors, c.says);
    }
}

#ifdef QUELLPORT_BINARY
std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program hands "conf" and "at" to the front ends, without a display.
TEST_F(ConfCli, TheProgramRunsBothWithoutADisplay)
{
    const fs::path out = dir / "out.txt";
    // The file exists and is empty before the program starts, and it is emptied again before the
    // second run, so what is read back comes from that run alone.
    std::ofstream(out).close();
    ChildProcess read({QUELLPORT_BINARY, "conf", "--lang", "zh", "--port", sim->device_link(), "--read"}, out.string(),
                      (dir / "err.txt").string());
    EXPECT_EQ(read.wait(60s), 0) << read_all(dir / "err.txt");
    EXPECT_EQ(read_all(out), factory_fields);

    std::ofstream(out, std::ios::trunc).close();
    // No language is given here: the output of "at" is the module's reply and holds none of the
    // program's own words.
    ChildProcess command({QUELLPORT_BINARY, "at", "--port", sim->device_link(), "AT+QVER"}, out.string());
    EXPECT_EQ(command.wait(60s), 0);
    EXPECT_EQ(read_all(out), "+OK=S1.0.0,quellport-sim\n");
}
#endif

}  // namespace
