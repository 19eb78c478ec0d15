// "quellport flash" against the simulated module: in-process through
// flash_main, and as the program when it is built.
#include "app/flash_cli.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "core/state.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"
#include "tests/upgrade/module_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

class Flash : public ModuleFixture {
protected:
    int flash(std::vector<std::string> args)
    {
        args.insert(args.begin(), "flash");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        int status = flash_main(static_cast<int>(args.size()), argv.data());
        errors = testing::internal::GetCapturedStderr();
        return status;
    }
    std::string errors;
};

TEST_F(Flash, WritesTheImageThroughADevicePath)
{
    start_module(quick_module());
    EXPECT_EQ(flash({"--port", sim->device_link(), "--image", image_path.string()}), 0) << errors;
    EXPECT_TRUE(flash_holds_image());
    EXPECT_NE(errors.find("固件升级成功!"), std::string::npos) << errors;
    EXPECT_STREQ(getenv("QUELLPORT_DEVICES"), (dir / "dev").c_str()) << "the caller's device folders are restored";
    EXPECT_EQ(comfd.load(), -1);
}

TEST_F(Flash, WritesTheImageThroughAComNameWithEveryOption)
{
    start_module(quick_module(), "w600.fls");
    EXPECT_EQ(flash({"--port", "COM" + std::to_string(sim->com_number()), "--image", image_path.string(), "--reset", "at",
                     "--erase", "--baud", "921600", "--console-baud", "115200"}),
              0)
        << errors;
    EXPECT_TRUE(flash_holds_image());
    EXPECT_EQ(sim->counters().erases, 3);
    EXPECT_EQ(sim->module_rate(), 921600);
}

TEST_F(Flash, ReportsWhyItFailed)
{
    qpsim::Options o = quick_module();
    o.faults.no_prompt = true;
    start_module(o);
    auto start = Clock::now();
    EXPECT_EQ(flash({"--port", sim->device_link(), "--image", image_path.string(), "--sync-timeout", "2"}), 1);
    EXPECT_LT(Clock::now() - start, 30s);
    EXPECT_NE(errors.find("did not prompt within 2 s"), std::string::npos) << errors;

    EXPECT_EQ(flash({"--port", sim->device_link(), "--image", image_path.string(), "--reset", "rts"}), 1);
    EXPECT_NE(errors.find("复位模块失败！"), std::string::npos) << errors;

    // Another program holds the port.
    int holder = open(sim->device_link().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(flash({"--port", sim->device_link(), "--image", image_path.string()}), 1);
    close(holder);
    EXPECT_NE(errors.find("failed: " + sim->device_link() + " could not be opened"), std::string::npos) << errors;
}

TEST_F(Flash, DrawsAProgressBarWhenStandardErrorIsATerminal)
{
    start_module(quick_module());
    PtyPair terminal;
    int slave = open(terminal.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    std::string shown;
    std::thread reader([&] { shown = terminal.receive(1 << 20, 2s); });
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(slave, STDERR_FILENO);
    std::string port = sim->device_link(), path = image_path.string();
    std::string a0 = "flash", a1 = "--port", a3 = "--image";
    char* argv[] = {a0.data(), a1.data(), port.data(), a3.data(), path.data(), nullptr};
    int status = flash_main(5, argv);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(slave);
    reader.join();
    EXPECT_EQ(status, 0);
    EXPECT_NE(shown.find("\r[########################################] 100%"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("固件已发送"), std::string::npos) << "progress only as the bar";
    EXPECT_NE(shown.find("固件升级成功!"), std::string::npos) << shown;
}

TEST(FlashArguments, AreChecked)
{
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--help"}, 0, ""},
        {{}, 2, "--port and --image are required"},
        {{"--port", "COM1"}, 2, "--port and --image are required"},
        {{"--port", "COM1", "--image", "/nonexistent/x.img"}, 2, "cannot read /nonexistent/x.img"},
        {{"--port", "COMx", "--image", "/dev/null"}, 2, "not a COM name"},
        {{"--port", "/nonexistent/tty", "--image", "/dev/null"}, 2, "not a serial device"},
        {{"--port", "COM1", "--image", "/dev/null", "--reset", "button"}, 2, "bad value for --reset"},
        {{"--port", "COM1", "--image", "/dev/null", "--baud", "fast"}, 2, "bad value for --baud"},
        {{"--port", "COM1", "--image", "/dev/null", "extra"}, 2, "unexpected argument"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "flash");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int status = flash_main(static_cast<int>(args.size()), argv.data());
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        if (c.status == 0) {
            for (const char* option : {"--port", "--image", "--reset", "--erase", "--baud", "--console-baud", "--sync-timeout"})
                EXPECT_NE(out.find(option), std::string::npos) << option;
        }
    }
}

#ifdef QUELLPORT_BINARY
TEST_F(Flash, TheProgramWritesTheImage)
{
    start_module(quick_module());
    fs::path log = dir / "flash.log";
    ChildProcess program({QUELLPORT_BINARY, "flash", "--port", sim->device_link(), "--image", image_path.string()}, {},
                         log.string());
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(60s), 0);
    std::ifstream in(log);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("固件升级成功!"), std::string::npos) << text;
    EXPECT_TRUE(flash_holds_image());
}
#endif

}  // namespace
