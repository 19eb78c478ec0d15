// A device given to quellport flash by path: the private folder that
// publishes it as COM1 goes with every signal that ends the program, the
// folder of a run killed outright goes at the next run, and a port that
// does not open is named as the user gave it, with the real reason.
#include "app/port_arg.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "serial/port_diagnosis.h"
#include "serial/port_names.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_port.h"
#include "tests/support/waiting.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<fs::path> device_folders_in(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with(given_port_folder_prefix)) found.push_back(e.path());
    return found;
}

// A temporary folder of the test's own for the program's device folders.
class GivenPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        old_tmpdir_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TMPDIR", tmp.path().c_str(), 1);
        // No image header: sent only with --no-image-check, which the runs
        // here give, as their point is the port, not the image.
        std::ofstream(image) << "an image the module never gets";
    }
    void TearDown() override
    {
        if (old_tmpdir_)
            setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // quellport flash on the port, waiting for the bootloader that never
    // prompts, until the test ends it.
    std::unique_ptr<ChildProcess> start_flash()
    {
        auto run = std::make_unique<ChildProcess>(
            std::vector<std::string>{QUELLPORT_BINARY, "flash", "--port", port.link(), "--image", image.string(),
                                     "--no-image-check", "--sync-timeout", "600"},
            "/dev/null", (fs::path(work.path()) / "err").string(), work.path());
        EXPECT_TRUE(run->started());
        EXPECT_TRUE(wait_until([&] { return !device_folders_in(tmp.path()).empty(); })) << "no device folder";
        return run;
    }

    TempDir tmp;
    TempDir work;
    PtyPort port{"ttyUSB0"};
    const fs::path image = fs::path(work.path()) / "fw.img";

private:
    std::optional<std::string> old_tmpdir_;
};

class EndingSignal : public GivenPort, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, TakesTheDeviceFolderWithTheProgram)
{
    auto run = start_flash();
    run->signal(GetParam());
    run->wait(default_wait_bound);
    EXPECT_TRUE(device_folders_in(tmp.path()).empty()) << "the folder outlived the program";
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT stop the download as the stop button
// does; the others end the program at once.
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A reader that went away and the file size limit end nothing: the run
// ends as a stopped download when it is told to stop, not by the signal.
TEST_F(GivenPort, SigpipeAndSigxfszLeaveTheRunGoing)
{
    auto run = start_flash();
    for (int sig : {SIGPIPE, SIGXFSZ, SIGTERM}) run->signal(sig);
    EXPECT_EQ(run->wait(default_wait_bound), 1);
    EXPECT_NE(read_file(fs::path(work.path()) / "err").find("quellport flash: stopped\n"), std::string::npos)
        << read_file(fs::path(work.path()) / "err");
    EXPECT_TRUE(device_folders_in(tmp.path()).empty());
}

TEST_F(GivenPort, AKilledRunsFolderGoesAtTheNextRunAndALiveOneStays)
{
    start_flash()->signal(SIGKILL);
    ASSERT_EQ(device_folders_in(tmp.path()).size(), 1u) << "SIGKILL leaves the folder";
    const fs::path killed = device_folders_in(tmp.path()).front();
    // This process is alive, and an unnumbered folder may be an earlier
    // build's run that still goes on.
    const fs::path live =
        fs::path(tmp.path()) / (std::string(given_port_folder_prefix) + std::to_string(getpid()) + "-Ab12Cd");
    const fs::path unnumbered = fs::path(tmp.path()) / (std::string(given_port_folder_prefix) + "Ef34Gh");
    fs::create_directory(live);
    fs::create_directory(unnumbered);
    {
        DeviceFolder next("quellport flash");
        EXPECT_EQ(next.com_of(port.link()), 1);
        EXPECT_FALSE(fs::exists(killed));
        EXPECT_TRUE(fs::exists(live));
        EXPECT_TRUE(fs::exists(unnumbered));
        EXPECT_EQ(device_folders_in(tmp.path()).size(), 3u) << "the next run's own folder";
    }
    EXPECT_EQ(device_folders_in(tmp.path()).size(), 2u);
}

// Several devices by path beside COM names: each link takes a COM number
// that no COM name of the run names, so the COM names still lead where
// the caller's folders say.
TEST_F(GivenPort, DevicesByPathTakeTheComNumbersNoComNameNames)
{
    PtyPort console("ttyS0");  // COM1 in the caller's folder, named too
    const std::string callers = console.folder();
    {
        DeviceFolder folder("quellport flash");
        EXPECT_EQ(folder.coms_of({"COM1", port.link(), "COM2", port.slave_path()}), (std::vector<int>{1, 3, 2, 4}));
        EXPECT_EQ(fs::canonical(com_device_path(1)), fs::canonical(console.slave_path()));
        for (int com : {3, 4}) EXPECT_EQ(fs::canonical(com_device_path(com)), fs::canonical(port.slave_path())) << com;
        EXPECT_EQ(device_folders_in(tmp.path()).size(), 1u) << "one folder for every device";
    }
    EXPECT_STREQ(std::getenv("QUELLPORT_DEVICES"), callers.c_str());
    EXPECT_TRUE(device_folders_in(tmp.path()).empty());
}

// A device that is no serial port: the message names it, not the link of
// the private folder, and says why.
TEST_F(GivenPort, APortThatDoesNotOpenIsNamedAsGivenWithTheRealReason)
{
    const struct {
        const char* what;
        std::vector<std::string> before;  // what runs the program
        const char* port;
        std::string english, chinese;
    } cases[] = {
        {"not a terminal", {}, "/dev/null",
         "/dev/null: Cannot open the port's device /dev/null: Inappropriate ioctl for device; it is no terminal, so no "
         "serial port",
         "/dev/null: 无法打开串口设备 /dev/null: Inappropriate ioctl for device；它不是终端，所以不是串口"},
        // In a session of its own the program has no controlling terminal.
        {"the controlling terminal's alias", {"setsid", "--wait"}, "/dev/tty",
         "/dev/tty: Cannot open the port's device /dev/tty: No such device or address; /dev/tty stands for the "
         "controlling terminal of a program, and this one has none: name the serial device itself",
         "/dev/tty: 无法打开串口设备 /dev/tty: No such device or address；/dev/tty 代表程序的控制终端，而本程序没有控制终端："
         "请指定串口设备本身"},
    };
    const fs::path err = fs::path(work.path()) / "err";
    for (const auto& c : cases) {
        for (const auto& [language, says] : {std::pair{"en", c.english}, std::pair{"zh", c.chinese}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + language);
            std::vector<std::string> argv = c.before;
            argv.insert(argv.end(), {QUELLPORT_BINARY, "flash", "--lang", language, "--port", c.port, "--image",
                                     image.string(), "--no-image-check"});
            ChildProcess run(argv, "/dev/null", err.string(), work.path());
            ASSERT_TRUE(run.started());
            EXPECT_EQ(run.wait(default_wait_bound), 2);
            EXPECT_EQ(read_file(err), "quellport flash: " + says + "\n");
        }
    }
    EXPECT_TRUE(device_folders_in(tmp.path()).empty());
}

}  // namespace
