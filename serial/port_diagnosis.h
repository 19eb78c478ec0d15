// Why a serial port did not open, from the device entry and the errno of the
// failed open: the facts that tell the user what to do (the device's group,
// the program that holds it, the device that is gone). The window, its
// line on standard error and the headless commands all word them with
// diagnosis_text, in Chinese or English.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/message.h"

enum class PortTrouble {
    no_permission,  // the user may not read and write the device
    busy,           // another program holds it
    gone,           // no device is there (never was, unplugged, a dangling link)
    other,          // any other errno
};

// Programs that open USB serial adapters by themselves as soon as they appear.
enum class PortGrabber { none, modem_manager, brltty };

// What the errno of a device's refusal does not say by itself.
enum class PortNote {
    none,
    controlling_terminal,  // /dev/tty, and this program has no controlling terminal
    not_a_terminal,        // a character device that is no terminal (ENOTTY)
};

// The device folders that the front ends make for a device given by path
// (app/port_arg.h) begin with this name; the diagnosis names the device
// itself instead of the folder's link, which the user never saw.
inline constexpr std::string_view given_port_folder_prefix = "quellport-port-";

struct PortDiagnosis {
    PortTrouble trouble = PortTrouble::other;
    int error = 0;        // the errno of the open
    std::string entry;    // the entry opened (empty when there was none)
    std::string device;   // what it leads to: the missing target of a dangling link, else entry
    std::string group;    // no_permission: the device's group (its number without a name)
    bool in_group = false;  // no_permission: this process already has that group
    // busy: every program that has it open, "name (PID n)", the one that
    // holds its lock first; none when they cannot be seen.
    std::vector<std::string> holders;
    std::string holder;   // busy: the holders joined with ", ", empty when none is seen
    PortGrabber grabber = PortGrabber::none;  // busy: the first holder that is one of them
    PortNote note = PortNote::none;  // other: what the errno alone does not say
};

// The diagnosis of a failed open of entry (empty: the device was not found)
// with errno error.
PortDiagnosis diagnose_port(const std::string& entry, int error);
// The same for COM comnum, on its entry in the device folders (a dangling
// link too: serial/port_names.h).
PortDiagnosis diagnose_com_port(int comnum, int error);
// Which grabber a holder "name (PID n)" is, by its program name.
PortGrabber grabber_of(const std::string& holder);
// The diagnosis with what to do, in either language (serial/port_texts.h):
// "串口已被其他程序占用: minicom (PID 4711)", "The port is held by another
// program: minicom (PID 4711)" and so on; it names no port.
Message diagnosis_text(const PortDiagnosis& d);
// The shell command that makes the grabber let go of the adapter.
const char* grabber_remedy(PortGrabber grabber);
