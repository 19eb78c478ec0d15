// "quellport at", "conf" and "flash" as programs, against the simulated
// module on a pseudo-terminal: for the same fault of the port or the module
// all three say the same and end with the same exit status.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "serial/port_lock.h"
#include "tests/support/as_stranger.h"
#include "tests/support/child_process.h"
#include "tests/support/port_holder.h"
#include "tests/support/waiting.h"
#include "tests/upgrade/module_fixture.h"

namespace {

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Command {
    const char* name;
    std::vector<std::string> after_port;  // what follows --port PORT
};

class HeadlessPorts : public ModuleFixture {
protected:
    void SetUp() override
    {
        start_module(quick_module());
        commands = {
            {"at", {"AT+QMAC=?"}},
            {"conf", {"--read"}},
            {"flash", {"--image", image_path.string(), "--sync-timeout", "1"}},
        };
    }
    // The program's exit status and standard error.
    std::pair<int, std::string> run(const Command& c, const std::string& language, const std::string& port)
    {
        std::vector<std::string> argv = {program, c.name, "--lang", language, "--port", port};
        argv.insert(argv.end(), c.after_port.begin(), c.after_port.end());
        const fs::path err = dir / (std::string("err-") + c.name);
        ChildProcess program(argv, "/dev/null", err.string());
        const int status = program.wait(60s);
        return {status, read_all(err)};
    }
    std::string com() const { return "COM" + std::to_string(sim->com_number()); }

    std::vector<Command> commands;
    std::string program = QUELLPORT_BINARY;
};

TEST_F(HeadlessPorts, ThePortsFaultsSoundAlikeInEveryCommand)
{
    const fs::path dangling = dir / "dev" / "ttyS7";
    fs::create_symlink(dir / "unplugged", dangling);
    // A bystander that has the port open without its lock, started first
    // (the lower number), then the program that locks it.
    ChildProcess bystander({"bash", "-c", "exec 3<>\"$1\"; exec sleep 60", "bash", sim->device_link()});
    ASSERT_TRUE(wait_until([&] { return port_holder(sim->device_link()).rfind("sleep (PID ", 0) == 0; }));
    const std::string idle = port_holder(sim->device_link());
    PortHolder locker(sim->device_link(), "minicom");
    ASSERT_TRUE(locker.holding());
    const std::string holders = "minicom (PID " + std::to_string(locker.pid()) + "), " + idle;
    ASSERT_EQ(port_holder(sim->device_link()), holders) << "the locker first";

    struct Case {
        const char* what;
        std::string port;
        std::string english;
        std::string chinese;
    };
    const std::string folder = (dir / "dev").string();
    const Case cases[] = {
        {"no such COM name", "COM400", "COM400: no such port (COM1-100: ttyS, COM101-200: ttyUSB, COM201-300: ttyACM)",
         "COM400: 串口设备不存在 (COM1-100: ttyS, COM101-200: ttyUSB, COM201-300: ttyACM)"},
        {"no device", "COM150", "COM150: no serial device ttyUSB49 in " + folder,
         "COM150: 串口设备不存在: ttyUSB49 (" + folder + ")"},
        {"vanished", "COM8",
         "COM8: The port's device has vanished: " + dangling.string() + " -> " + (dir / "unplugged").string(),
         "COM8: 串口设备已消失: " + dangling.string() + " -> " + (dir / "unplugged").string()},
        {"held by two programs", com(), com() + ": The port is held by another program: " + holders,
         com() + ": 串口已被其他程序占用: " + holders},
    };
    for (const Case& c : cases) {
        for (const Command& command : commands) {
            for (const auto& [language, says] : {std::pair{"en", c.english}, std::pair{"zh", c.chinese}}) {
                SCOPED_TRACE(std::string(c.what) + ", " + command.name + ", " + language);
                const auto [status, err] = run(command, language, c.port);
                EXPECT_EQ(status, 2);
                EXPECT_EQ(err, std::string("quellport ") + command.name + ": " + says + "\n");
            }
        }
    }
    EXPECT_EQ(sim->received_bytes(), "") << "no command reached the module";
}

// A port named with a line break and an escape sequence is printed with
// them visible, so it can neither steer the terminal nor forge a verdict
// line: in a refusal, and as a device that works, in what a run prints.
TEST_F(HeadlessPorts, APortNameWithControlCharactersIsShownSafely)
{
    const std::string hostile = "\x1b]0;PWNED\x07\ncom9: ok \x1b[2J";
    const fs::path missing = dir / hostile;
    const fs::path working = dir / ("mod\x1b[2J\nCOM9: ok");
    fs::create_symlink(sim->device_link(), working);
    const std::string missing_shown = (dir / "\\x1b]0;PWNED\\x07\\x0acom9: ok \\x1b[2J").string();
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        for (const fs::path& port : {missing, working}) {
            const auto [status, err] = run(command, "en", port.string());
            EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
            EXPECT_EQ(err.find("\nCOM9: ok"), std::string::npos) << err;
            EXPECT_EQ(err.find("\ncom9: ok"), std::string::npos) << err;
            if (port == missing) {
                EXPECT_EQ(status, 2);
                EXPECT_NE(err.find(missing_shown), std::string::npos) << err;
            }
        }
    }
}

TEST_F(HeadlessPorts, NoPermissionNamesTheGroupInEveryCommand)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can open the device as a second user";
    const group* dialout = getgrnam("dialout");
    const gid_t gid = dialout ? dialout->gr_gid : 20;
    const std::string name = dialout ? dialout->gr_name : "20";
    const std::string device = fs::canonical(sim->device_link()).string();
    ASSERT_EQ(chown(device.c_str(), 0, gid), 0);
    ASSERT_EQ(chmod(device.c_str(), 0660), 0);
    // The stranger writes its standard error into dir.
    fs::permissions(dir, fs::perms::all);
    fs::permissions(dir / "dev", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(image_path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The build folder may lie where another user cannot reach (a clone in
    // a private temporary folder): the stranger runs a copy from dir.
    const fs::path copy = dir / "quellport";
    fs::copy_file(QUELLPORT_BINARY, copy);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                              fs::perms::group_read | fs::perms::others_read);
    program = copy.string();
    const std::string link = sim->device_link();
    const struct {
        const char* language;
        std::string says;
    } cases[] = {
        {"en", com() + ": No permission to open the port's device " + link + ", it belongs to the group " + name +
                   "; join it: sudo adduser $USER " + name + ", then log in again"},
        {"zh", com() + ": 没有权限打开串口设备 " + link + "，设备属于用户组 " + name + "，加入该组：sudo adduser $USER " + name +
                   "，然后重新登录"},
    };
    for (const Command& command : commands) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(command.name) + ", " + c.language);
            auto said = as_stranger([&] {
                const auto [status, err] = run(command, c.language, com());
                return std::to_string(status) + " " + err;
            });
            ASSERT_TRUE(said.has_value());
            EXPECT_EQ(*said, std::string("2 quellport ") + command.name + ": " + c.says + "\n");
        }
    }
}

// A module that does not answer is a module that failed: exit status 1,
// and the port's diagnosis is not given.
TEST_F(HeadlessPorts, AModuleThatFailsEndsWithOne)
{
    sim->set_silent_at(true);
    sim->set_no_prompt(true);
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        const auto [status, err] = run(command, "en", com());
        EXPECT_EQ(status, 1) << err;
        EXPECT_EQ(err.find("Cannot open the port's device"), std::string::npos) << err;
        EXPECT_EQ(err.find("held by another program"), std::string::npos) << err;
    }
}

}  // namespace
