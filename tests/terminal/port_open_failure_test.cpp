// A port that does not open: "打开串口" still shows its message box, and the
// status line (in the window's language) and standard error (in English) say
// why, on real pseudo-terminals made unreadable, held by a second process,
// vanished or never there.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "terminal/monitor.h"
#include "tests/support/as_stranger.h"
#include "tests/support/port_holder.h"
#include "tests/support/pty_port.h"

namespace {

// Each case changes the device behind COM5, runs the open on a headless window and compares the
// message box, the status line and standard error with the texts it expects. The open runs in the
// test's own process, or in a child as another user where permissions decide, because root passes
// the mode bits. The loop renews the fixture's port, holder and locked before every case, then
// arranges the device, opens it and only then builds the expected texts, which need the paths and
// process numbers of that case.
struct Outcome {
    std::string status;
    std::string errors;  // standard error
    std::string boxes;   // the message boxes, one a line
};

// "打开串口" with COM5 chosen, in a window in language.
Outcome open_com5(Language language)
{
    HeadlessWindow window(language);
    window.port_list_reset(idc::port_list);
    window.port_list_add(idc::port_list, "COM5", "");
    window.port_list_select_first(idc::port_list);
    testing::internal::CaptureStderr();
    ConsoleSession session(read_console_settings(window, {}));
    std::future<void> monitor = std::async(std::launch::async, [&] { com_thread_entry(window, session); });
    // A port that opens after all (another program got the vanished
    // pseudo-terminal's number meanwhile) is closed at once: the case then
    // fails instead of keeping the test, and that program's terminal, forever.
    bool opened = false;
    while (monitor.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        if (session.share->link.fd.load() != -1) {
            opened = true;
            session.share->comused = 0;
        }
    Outcome o{window.text(idc::status), testing::internal::GetCapturedStderr(), {}};
    EXPECT_FALSE(opened) << "the port opened";
    EXPECT_EQ(session.share->link.fd.load(), -1);
    for (const std::string& box : window.message_boxes()) o.boxes += box + "\n";
    return o;
}

// The open in a Chinese and in an English window.
struct Outcomes {
    Outcome zh, en;
};

Outcomes open_com5_in_both()
{
    return {open_com5(Language::zh), open_com5(Language::en)};
}

// The same in a child as another user, the outcomes sent back through a pipe.
std::optional<Outcomes> open_com5_as_stranger(const std::vector<gid_t>& groups)
{
    auto joined = as_stranger(
        [] {
            const Outcomes o = open_com5_in_both();
            std::string fields;
            for (const Outcome* one : {&o.zh, &o.en}) fields += one->status + '\x1e' + one->errors + '\x1e' + one->boxes + '\x1e';
            return fields;
        },
        groups);
    if (!joined) return std::nullopt;
    std::vector<std::string> fields;
    for (std::size_t at = 0, end; (end = joined->find('\x1e', at)) != std::string::npos; at = end + 1)
        fields.push_back(joined->substr(at, end - at));
    if (fields.size() != 6) return std::nullopt;
    return Outcomes{{fields[0], fields[1], fields[2]}, {fields[3], fields[4], fields[5]}};
}

gid_t dialout_gid()
{
    const group* g = getgrnam("dialout");
    // On a system without this group the number 20 stands in; chown takes a number whether or not
    // a group has it.
    return g ? g->gr_gid : 20;
}

std::string dialout_name()
{
    const group* g = getgrgid(dialout_gid());
    // The name is looked up from the number, not assumed to be "dialout": with the fallback it is
    // whatever group has number 20, or the text "20" if none has.
    return g ? g->gr_name : std::to_string(dialout_gid());
}

// Both strangers need root to set up; they differ only in whether the child gets the device's
// group.
enum class Opener { self, stranger, stranger_in_dialout };

// The port of one case and what is done to it; public, for the cases' lambdas.
class PortOpenFailure : public ::testing::Test {
public:
    void TearDown() override { unsetenv("QUELLPORT_DEVICES"); }
    // The device as udev makes a serial adapter: root's, group dialout, and
    // its folder open to every user.
    void owned_by_dialout(mode_t mode)
    {
        ASSERT_EQ(chown(port->slave_path().c_str(), 0, dialout_gid()), 0);
        ASSERT_EQ(chmod(port->slave_path().c_str(), mode), 0);
        ASSERT_EQ(chmod(port->folder().c_str(), 0755), 0);
    }
    void hold(const char* program)
    {
        holder = std::make_unique<PortHolder>(port->link(), program);
        ASSERT_TRUE(holder->holding());
    }
    std::string held_by(const char* program) const
    {
        return std::string(program) + " (PID " + std::to_string(holder->pid()) + ")";
    }
    // A pseudo-terminal whose slave was never unlocked: its open fails with EIO.
    void locked_pty()
    {
        locked = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(locked, 0);
        ASSERT_EQ(grantpt(locked), 0);
        char slave[128];
        ASSERT_EQ(ptsname_r(locked, slave, sizeof slave), 0);
        ASSERT_EQ(unlink(port->link().c_str()), 0);
        ASSERT_EQ(symlink(slave, port->link().c_str()), 0);
    }
    std::unique_ptr<PtyPort> port = std::make_unique<PtyPort>("ttyS4");
    std::unique_ptr<PortHolder> holder;
    int locked = -1;
    std::string gone;  // where the link of a vanished port leads
};

// The status line in the Chinese window and in the English one.
struct Said {
    std::string zh, en;
};

TEST_F(PortOpenFailure, StatusLineAndStandardErrorSayWhy)
{
    const std::string dialout = dialout_name();
    struct Case {
        const char* what;
        Opener opener;
        std::function<void(PortOpenFailure&)> arrange;
        // The status line in either language.
        std::function<Said(PortOpenFailure&)> status;
    };
    const Case cases[] = {
        {"no permission, not in the group", Opener::stranger, [](PortOpenFailure& f) { f.owned_by_dialout(0660); },
         [&](PortOpenFailure& f) -> Said {
             return {"没有权限打开串口设备 " + f.port->link() + "，设备属于用户组 " + dialout + "，加入该组：sudo adduser $USER " +
                         dialout + "，然后重新登录",
                     "No permission to open the port's device " + f.port->link() + ", it belongs to the group " + dialout +
                         "; join it: sudo adduser $USER " + dialout + ", then log in again"};
         }},
        {"no permission, in the group already", Opener::stranger_in_dialout,
         [](PortOpenFailure& f) { f.owned_by_dialout(0600); },
         [&](PortOpenFailure& f) -> Said {
             return {"没有权限打开串口设备 " + f.port->link() + "，用户组 " + dialout + " 也没有读写权限",
                     "No permission to open the port's device " + f.port->link() + ", the group " + dialout +
                         " has no read and write access either"};
         }},
        {"held by a terminal program", Opener::self, [](PortOpenFailure& f) { f.hold("minicom"); },
         [](PortOpenFailure& f) -> Said {
             return {"串口已被其他程序占用: " + f.held_by("minicom"),
                     "The port is held by another program: " + f.held_by("minicom")};
         }},
        {"held by ModemManager", Opener::self, [](PortOpenFailure& f) { f.hold("ModemManager"); },
         [](PortOpenFailure& f) -> Said {
             return {"串口已被其他程序占用: " + f.held_by("ModemManager") +
                         "，ModemManager（调制解调器管理程序）会抢占USB串口，停止它：sudo systemctl stop ModemManager",
                     "The port is held by another program: " + f.held_by("ModemManager") +
                         "; ModemManager (the modem manager) takes USB serial adapters; stop it: sudo systemctl stop "
                         "ModemManager"};
         }},
        {"held by brltty", Opener::self, [](PortOpenFailure& f) { f.hold("brltty"); },
         [](PortOpenFailure& f) -> Said {
             return {"串口已被其他程序占用: " + f.held_by("brltty") +
                         "，brltty（盲文显示程序）会抢占USB串口，不用盲文显示器时卸载它：sudo apt remove brltty",
                     "The port is held by another program: " + f.held_by("brltty") +
                         "; brltty (for braille displays) takes USB serial adapters; unless you use a braille display, "
                         "remove it: sudo apt remove brltty"};
         }},
        {"held by a program named like a grabber", Opener::self, [](PortOpenFailure& f) { f.hold("ModemManager2"); },
         [](PortOpenFailure& f) -> Said {
             return {"串口已被其他程序占用: " + f.held_by("ModemManager2"),
                     "The port is held by another program: " + f.held_by("ModemManager2")};
         }},
        {"vanished: the link leads nowhere", Opener::self, [](PortOpenFailure& f) { f.gone = f.port->unplug_for_good(); },
         [](PortOpenFailure& f) -> Said {
             return {"串口设备已消失: " + f.port->link() + " -> " + f.gone,
                     "The port's device has vanished: " + f.port->link() + " -> " + f.gone};
         }},
        {"never there", Opener::self, [](PortOpenFailure& f) { ASSERT_EQ(unlink(f.port->link().c_str()), 0); },
         [](PortOpenFailure&) -> Said { return {"串口设备不存在: ttyS4", "The port's device does not exist: ttyS4"}; }},
        {"no device at all", Opener::self,
         [](PortOpenFailure& f) {
             ASSERT_EQ(unlink(f.port->link().c_str()), 0);
             std::ofstream(f.port->link()) << "a file";
         },
         [](PortOpenFailure& f) -> Said {
             return {"无法打开串口设备 " + f.port->link() + ": Inappropriate ioctl for device",
                     "Cannot open the port's device " + f.port->link() + ": Inappropriate ioctl for device"};
         }},
        {"any other reason", Opener::self, [](PortOpenFailure& f) { f.locked_pty(); },
         [](PortOpenFailure& f) -> Said {
             return {"无法打开串口设备 " + f.port->link() + ": Input/output error",
                     "Cannot open the port's device " + f.port->link() + ": Input/output error"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port = std::make_unique<PtyPort>("ttyS4");
        holder.reset();
        if (locked >= 0) close(locked);
        locked = -1;
        if (c.opener != Opener::self && geteuid() != 0) {
            std::cout << "skipped (" << c.what << "): only root can open the device as a second user\n";
            continue;
        }
        c.arrange(*this);
        std::optional<Outcomes> o;
        if (c.opener == Opener::self) o = open_com5_in_both();
        else o = open_com5_as_stranger(c.opener == Opener::stranger_in_dialout ? std::vector<gid_t>{dialout_gid()}
                                                                               : std::vector<gid_t>{});
        ASSERT_TRUE(o.has_value());
        const Said said = c.status(*this);
        EXPECT_EQ(o->zh.boxes, "串口打开失败！\n");
        EXPECT_EQ(o->zh.status, said.zh);
        EXPECT_EQ(o->en.boxes, "Cannot open the port!\n");
        EXPECT_EQ(o->en.status, said.en);
        // Standard error says the English status line whatever the window's language.
        for (const Outcome* one : {&o->zh, &o->en}) EXPECT_EQ(one->errors, "quellport: COM5: " + said.en + "\n");
    }
    holder.reset();
    if (locked >= 0) close(locked);
}

}  // namespace
