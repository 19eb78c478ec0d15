// Every diagnosis of a port that did not open in both languages, from the
// same entries: the window, standard error and the headless commands all
// say it so. The Chinese is the one the window has always shown.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "serial/port_diagnosis.h"

namespace {

// An empty holder stands for one that was not found; the text then ends without a colon and a
// name.
PortDiagnosis busy(std::string holder, PortGrabber grabber)
{
    PortDiagnosis d;
    d.trouble = PortTrouble::busy;
    d.holder = std::move(holder);
    d.grabber = grabber;
    return d;
}

// The entry and the device are the same path here, so the text names it once. An empty group
// leaves out the advice about groups.
PortDiagnosis no_permission(std::string group, bool in_group)
{
    PortDiagnosis d;
    d.trouble = PortTrouble::no_permission;
    d.entry = d.device = "/dev/ttyUSB0";
    d.group = std::move(group);
    d.in_group = in_group;
    return d;
}

// The two names choose the wording: an empty entry reads as a device that does not exist, equal
// names as one that vanished, and different ones are shown as entry -> device, for a link whose
// target is gone.
PortDiagnosis gone(std::string entry, std::string device)
{
    PortDiagnosis d;
    d.trouble = PortTrouble::gone;
    d.entry = std::move(entry);
    d.device = std::move(device);
    return d;
}

// Sets no trouble: the default of PortDiagnosis has to be the general case, whose text gives the
// system's message for the error number.
PortDiagnosis other(std::string entry, int error, PortNote note)
{
    PortDiagnosis d;
    d.entry = d.device = std::move(entry);
    d.error = error;
    d.note = note;
    return d;
}

// One Message is made for each diagnosis and rendered twice, so a text that lacks an argument in
// one language fails just there. Whole strings are compared, so a change of punctuation or spacing
// in a text has to be made here too.
TEST(PortDiagnosisText, EveryTroubleIsSaidInBothLanguagesWithItsArguments)
{
    // The words for EIO, ENOTTY and ENXIO are English in both languages, since the system supplies
    // them; the rows hold as long as its messages are not translated. $USER stays in the advice as
    // it is, for the user's shell to fill in.
    const struct {
        const char* what;
        PortDiagnosis diagnosis;
        std::string zh, en;
    } cases[] = {
        {"busy, no holder seen", busy("", PortGrabber::none), "串口已被其他程序占用", "The port is held by another program"},
        {"busy, held by two", busy("minicom (PID 4711), sleep (PID 12)", PortGrabber::none),
         "串口已被其他程序占用: minicom (PID 4711), sleep (PID 12)",
         "The port is held by another program: minicom (PID 4711), sleep (PID 12)"},
        {"busy, ModemManager", busy("ModemManager (PID 812)", PortGrabber::modem_manager),
         "串口已被其他程序占用: ModemManager (PID 812)，ModemManager（调制解调器管理程序）会抢占USB串口，停止它：sudo "
         "systemctl stop ModemManager",
         "The port is held by another program: ModemManager (PID 812); ModemManager (the modem manager) takes USB "
         "serial adapters; stop it: sudo systemctl stop ModemManager"},
        {"busy, brltty", busy("brltty (PID 9)", PortGrabber::brltty),
         "串口已被其他程序占用: brltty (PID 9)，brltty（盲文显示程序）会抢占USB串口，不用盲文显示器时卸载它：sudo apt remove "
         "brltty",
         "The port is held by another program: brltty (PID 9); brltty (for braille displays) takes USB serial "
         "adapters; unless you use a braille display, remove it: sudo apt remove brltty"},
        {"no permission, group unknown", no_permission("", false), "没有权限打开串口设备 /dev/ttyUSB0",
         "No permission to open the port's device /dev/ttyUSB0"},
        {"no permission, not in the group", no_permission("dialout", false),
         "没有权限打开串口设备 /dev/ttyUSB0，设备属于用户组 dialout，加入该组：sudo adduser $USER dialout，然后重新登录",
         "No permission to open the port's device /dev/ttyUSB0, it belongs to the group dialout; join it: sudo adduser "
         "$USER dialout, then log in again"},
        {"no permission, in the group already", no_permission("20", true),
         "没有权限打开串口设备 /dev/ttyUSB0，用户组 20 也没有读写权限",
         "No permission to open the port's device /dev/ttyUSB0, the group 20 has no read and write access either"},
        {"gone, never there", gone("", "ttyUSB49"), "串口设备不存在: ttyUSB49", "The port's device does not exist: ttyUSB49"},
        {"gone, unplugged", gone("/dev/ttyUSB0", "/dev/ttyUSB0"), "串口设备已消失: /dev/ttyUSB0",
         "The port's device has vanished: /dev/ttyUSB0"},
        {"gone, a link to nowhere", gone("/dev/serial/by-id/usb-x", "/dev/ttyUSB3"),
         "串口设备已消失: /dev/serial/by-id/usb-x -> /dev/ttyUSB3",
         "The port's device has vanished: /dev/serial/by-id/usb-x -> /dev/ttyUSB3"},
        {"other, no note", other("/dev/ttyS0", EIO, PortNote::none), "无法打开串口设备 /dev/ttyS0: Input/output error",
         "Cannot open the port's device /dev/ttyS0: Input/output error"},
        {"other, no terminal", other("/dev/null", ENOTTY, PortNote::not_a_terminal),
         "无法打开串口设备 /dev/null: Inappropriate ioctl for device；它不是终端，所以不是串口",
         "Cannot open the port's device /dev/null: Inappropriate ioctl for device; it is no terminal, so no serial port"},
        {"other, the controlling terminal", other("/dev/tty", ENXIO, PortNote::controlling_terminal),
         "无法打开串口设备 /dev/tty: No such device or address；/dev/tty 代表程序的控制终端，而本程序没有控制终端：请指定串口"
         "设备本身",
         "Cannot open the port's device /dev/tty: No such device or address; /dev/tty stands for the controlling "
         "terminal of a program, and this one has none: name the serial device itself"},
    };
    // The trace names the row, as the compared strings are long and alike.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Message text = diagnosis_text(c.diagnosis);
        EXPECT_TRUE(arguments_fit(text));
        EXPECT_EQ(render(text, Language::zh), c.zh);
        EXPECT_EQ(render(text, Language::en), c.en);
    }
}

// The note comes from the device itself: what it is, and how it refused.
TEST(PortDiagnosisNote, TheDeviceTellsWhatItsErrnoDoesNot)
{
    // The device and the error have to match together: /dev/null with ENOTTY gets a note, with EIO
    // it gets none. The error numbers are handed in and not taken from a real open, so no device
    // has to fail in just this way during the test.
    const struct {
        const char* entry;
        int error;
        PortNote note;
    } cases[] = {
        {"/dev/null", ENOTTY, PortNote::not_a_terminal},
        {"/dev/null", EIO, PortNote::none},
        {"/dev/tty", ENXIO, PortNote::controlling_terminal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.error));
        const PortDiagnosis d = diagnose_port(c.entry, c.error);
        // A note refines the general trouble and does not replace it: the trouble is other in the
        // rows with a note as well.
        EXPECT_EQ(d.trouble, PortTrouble::other);
        EXPECT_EQ(d.note, c.note);
    }
}

}  // namespace
