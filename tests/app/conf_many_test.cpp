// "quellport conf" and "quellport at" on eight simulated modules at once,
// run as a program: a line per module, the summary, the report. This test
// program is also the program the tests run (/proc/self/exe): its main
// runs "conf" and "at" as quellport's main does.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

#include "app/conf_cli.h"
#include "tests/support/child_process.h"
#include "tests/support/report_lines.h"
#include "tests/support/waiting.h"
#include "tests/upgrade/module_fixture.h"

int main(int argc, char** argv)
{
    // Tested before gtest starts: the tests run this same binary with "conf" or "at" as first
    // argument, and that child must act as the tool instead of running the tests again. Dropping
    // one argument puts the subcommand's name in argv[0].
    if (argc > 1 && std::string_view(argv[1]) == "conf") return conf_main(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "at") return at_main(argc - 1, argv + 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// The summaries expected below spell this number out ("8 of 8", "7 of 8"), and two tests pick
// modules 3 and 5, so a change here has to reach them too.
constexpr int module_count = 8;

// A file that does not exist reads as empty, which lets a test poll the report before the program
// has created it.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test eight running simulators in a temporary folder of its own. A test builds its
// arguments with every_port(), starts the program through run(), then checks out, err and the
// report parsed by rows(). Simulator k is expected as port COM(k+1) throughout.
class ConfMany : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array.
        char templ[] = "/tmp/conf-many-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        fs::create_directory(dir / "dev");
        setenv("QUELLPORT_DEVICES", (dir / "dev").c_str(), 1);
        for (int k = 0; k < module_count; ++k) {
            qpsim::Options o;
            char mac[13];
            // Twelve hex digits and the terminating zero fill mac exactly: k = 5 gives
            // 0A0000000005, which the report shows as 0A-00-00-00-00-05.
            std::snprintf(mac, sizeof mac, "0A00000000%02X", k);
            o.mac = mac;
            sims.push_back(std::make_unique<qpsim::Simulator>(o));
            ASSERT_TRUE(sims.back()->start((dir / "dev").string(), k));
        }
        // A loop of its own, after the last start, so that the modules come up side by side and
        // the waits need not add up.
        for (auto& s : sims) ASSERT_TRUE(s->wait_mode(true, 10s));
        // Lies beside the dev folder, not in it, so the folder searched for devices holds no
        // report.
        report = dir / "conf.csv";
    }
    void TearDown() override
    {
        // The simulators stop before the folder they were started in is removed. gtest calls this
        // even when an assertion in SetUp failed, so sims may hold fewer than eight.
        for (auto& s : sims) s->stop();
        unsetenv("QUELLPORT_DEVICES");
        fs::remove_all(dir);
    }
    // The program with args; its exit status, standard output and error.
    int run(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {"/proc/self/exe"};
        argv.insert(argv.end(), args.begin(), args.end());
        // Empties what an earlier run of the same test left, as one test calls run() several
        // times.
        std::ofstream(dir / "out").close();
        ChildProcess program(argv, (dir / "out").string(), (dir / "err").string());
        const int status = program.wait(120s);
        out = read_text(dir / "out");
        err = read_text(dir / "err");
        return status;
    }
    std::vector<std::string> every_port() const
    {
        std::vector<std::string> args;
        for (const auto& s : sims) args.insert(args.end(), {"--port", "COM" + std::to_string(s->com_number())});
        return args;
    }
    // The report's rows by port, the header checked.
    std::map<std::string, std::vector<std::string>> rows() const
    {
        // The checks here are EXPECT, since gtest's ASSERT macros cannot be used in a function
        // that returns a value. One header and eight modules make nine lines.
        const std::vector<std::string> lines = lines_of(read_text(report));
        std::map<std::string, std::vector<std::string>> by_port;
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(module_count) + 1) << read_text(report);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == 0) {
                EXPECT_EQ(lines[0], "time,port,device,mac,action,outcome,command,result,module_error,seconds");
                continue;
            }
            std::vector<std::string> f = csv_fields(lines[i]);
            EXPECT_EQ(f.size(), 10u) << lines[i];
            // Rows of another width are left out, so the callers can index the ten columns freely.
            // A port written twice keeps its last row; with the line total fixed, another port is
            // then missing from the map.
            if (f.size() == 10) by_port[f[1]] = f;
        }
        return by_port;
    }
    // The dashed form the report uses for the MAC that SetUp gave simulator k.
    static std::string mac_of(int k)
    {
        char text[20];
        std::snprintf(text, sizeof text, "0A-00-00-00-00-%02X", k);
        return text;
    }

    fs::path dir, report;
    std::vector<std::unique_ptr<qpsim::Simulator>> sims;
    // Filled by run() and replaced by the next one; the test that starts its program itself sets
    // out alone.
    std::string out, err;
};

TEST_F(ConfMany, ReadsEveryModuleAndWritesALineEach)
{
    std::vector<std::string> args = {"conf", "--lang", "en", "--read", "--report", report.string()};
    const std::vector<std::string> ports = every_port();
    args.insert(args.end(), ports.begin(), ports.end());
    // The file opens without waiting, as the download's report does.
    ASSERT_EQ(run(args), 0) << err;
    const auto by_port = rows();
    for (int k = 0; k < module_count; ++k) {
        const std::string port = "COM" + std::to_string(k + 1);
        SCOPED_TRACE(port);
        ASSERT_EQ(by_port.count(port), 1u);
        const std::vector<std::string>& f = by_port.at(port);
        EXPECT_TRUE(std::regex_match(f[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << f[0];
        EXPECT_EQ(f[2], sims[static_cast<std::size_t>(k)]->device_path());
        EXPECT_EQ(f[3], mac_of(k));
        EXPECT_EQ(f[4], "read");
        EXPECT_EQ(f[5], "ok");
        // The joined text is empty only if command, result and module_error all are, as they must
        // be for a success.
        EXPECT_EQ(f[6] + f[7] + f[8], "");
        EXPECT_NE(out.find(port + ": ap_ssid=quellport-sim\n"), std::string::npos) << out;
        EXPECT_NE(err.find(port + ": Read done!\n"), std::string::npos) << err;
        EXPECT_NE(err.find(port + ": ok ("), std::string::npos) << err;
    }
    EXPECT_NE(out.find("8 of 8 modules configured\n"), std::string::npos) << out;
}

// One module refuses a command: it alone fails, named with the command and
// its codes in the report; the others are written.
TEST_F(ConfMany, AModuleThatFailsIsRecordedWithItsCommand)
{
    // Index 3 is COM4. The module's own code, -5, differs from the tool's result, -6, so the
    // report check can tell the two columns apart.
    sims[3]->set_error_reply("APSSID", -5);
    std::vector<std::string> args = {"conf", "--lang", "zh", "--report", report.string(), "--write", "ap_ssid=line"};
    const std::vector<std::string> ports = every_port();
    args.insert(args.end(), ports.begin(), ports.end());
    EXPECT_EQ(run(args), 1) << err;
    const auto by_port = rows();
    for (int k = 0; k < module_count; ++k) {
        const std::string port = "COM" + std::to_string(k + 1);
        SCOPED_TRACE(port);
        ASSERT_EQ(by_port.count(port), 1u);
        const std::vector<std::string>& f = by_port.at(port);
        EXPECT_EQ(f[4], "write ap_ssid=line");
        if (k == 3) {
            // Columns 5 to 8 (the end is exclusive): outcome, command, result, module_error.
            EXPECT_EQ(std::vector<std::string>(f.begin() + 5, f.begin() + 9),
                      (std::vector<std::string>{"failed", "AT+APSSID", "-6", "-5"}));
        } else {
            EXPECT_EQ(f[5], "ok");
            // Asks the simulator itself, so a row that says "ok" without a stored value would not
            // pass.
            EXPECT_EQ(sims[static_cast<std::size_t>(k)]->saved_config("APSSID"), "line");
        }
    }
    // Under --lang zh the reason is Chinese, while the verdict's "COM4: failed:" and the summary
    // keep their English wording.
    EXPECT_NE(err.find("COM4: failed: AT+APSSID 失败 (-6): 模块错误码 -5: 不允许的操作\n"), std::string::npos) << err;
    EXPECT_NE(out.find("7 of 8 modules configured\n"), std::string::npos) << out;
}

TEST_F(ConfMany, AtSendsTheCommandsToEveryModule)
{
    std::vector<std::string> args = {"at", "--lang", "en", "--report", report.string(), "AT+QVER", "AT+QMAC"};
    const std::vector<std::string> ports = every_port();
    args.insert(args.end(), ports.begin(), ports.end());
    EXPECT_EQ(run(args), 0) << err;
    const auto by_port = rows();
    for (int k = 0; k < module_count; ++k) {
        const std::string port = "COM" + std::to_string(k + 1);
        SCOPED_TRACE(port);
        EXPECT_EQ(by_port.at(port)[4], "AT+QVER AT+QMAC");
        EXPECT_EQ(by_port.at(port)[5], "ok");
        // One search string spans both lines, so a port's two answers must stand together and in
        // the order of the commands, with no other port's output between them. It ends at the
        // digits that all eight MACs share.
        EXPECT_NE(out.find(port + ": < +OK=S1.0.0,quellport-sim\n" + port + ": < +OK=0A00000000"), std::string::npos) << out;
    }
}

// A module that does not answer holds no other: the others are recorded
// while it still waits, and a stop signal then ends its chain at once,
// recorded as stopped, with the summary.
TEST_F(ConfMany, AModuleThatHangsHoldsNoOtherAndAStopEndsIt)
{
    // Started without run(), which would block until the program ends: the signal has to arrive
    // while module 5 is still being waited for.
    sims[5]->set_silent_at(true);
    std::vector<std::string> argv = {"/proc/self/exe", "conf", "--lang", "en", "--read", "--report", report.string()};
    const std::vector<std::string> ports = every_port();
    argv.insert(argv.end(), ports.begin(), ports.end());
    std::ofstream(dir / "out").close();
    ChildProcess program(argv, (dir / "out").string(), (dir / "err").string());
    // Eight lines are the header and the seven modules that answer, so this holds once all but
    // COM6 are recorded.
    ASSERT_TRUE(wait_until([&] { return lines_of(read_text(report)).size() == module_count; })) << read_text(dir / "err");
    // In its second exchange's wait: the MAC's query has timed out.
    ASSERT_TRUE(sims[5]->wait_received("AT+WPRT=?\r\n", 30s));
    program.signal(SIGHUP);
    EXPECT_EQ(program.wait(60s), 1);
    out = read_text(dir / "out");
    // Read after the exit: rows() wants nine lines, and the ninth, COM6's, is written only when
    // the signal ends its chain.
    const auto by_port = rows();
    for (int k = 0; k < module_count; ++k) {
        const std::string port = "COM" + std::to_string(k + 1);
        SCOPED_TRACE(port);
        EXPECT_EQ(by_port.at(port)[5], k == 5 ? "stopped" : "ok");
    }
    // The MAC column holds "-" because the module never answered the query for it.
    EXPECT_NE(out.find("COM6  -                  stopped"), std::string::npos) << out;
    EXPECT_NE(out.find("7 of 8 modules configured\n"), std::string::npos) << out;
}

// Wrong arguments are refused once, before any module is asked.
TEST_F(ConfMany, WrongArgumentsAreRefusedBeforeAnyPortIsOpened)
{
    const std::string a = "COM1", b = "COM2";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Each entry has one mistake: no action, an unknown field, a port given twice, "all" beside a
    // named port, no command, a folder as the report.
    const Case cases[] = {
        {{"conf", "--port", a, "--port", b}, "quellport conf: give one of --read, --write, --factory-reset"},
        {{"conf", "--port", a, "--port", b, "--write", "ssid=x"}, "quellport conf: unknown field: ssid"},
        {{"conf", "--port", a, "--port", a, "--read"}, "quellport conf: COM1 and COM1 are the same device"},
        {{"conf", "--port", "all", "--port", a, "--read"}, "--port all names every adapter"},
        {{"at", "--port", a, "--port", b}, "quellport at: no command given"},
        {{"at", "--port", a, "--report", dir.string(), "AT"}, "quellport at: the report " + dir.string() + " is "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Emptied before each case, so that the check after the run sees only what this run sent.
        for (auto& s : sims) s->clear_received();
        // Status 2 sets refused arguments apart from the 1 of a run in which a module failed.
        EXPECT_EQ(run(c.args), 2);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // Looks at all eight modules, those the arguments do not name included.
        for (auto& s : sims) EXPECT_EQ(s->received_bytes(), "");
    }
}

}  // namespace
