#include "serial/port_diagnosis.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "serial/port_lock.h"
#include "serial/port_names.h"
#include "serial/port_texts.h"

namespace {

// /dev/tty, the alias of a program's controlling terminal.
constexpr unsigned controlling_tty_major = 5;
constexpr unsigned controlling_tty_minor = 0;
// The pseudo-terminal slaves (/dev/pts/N), which have no entry in sysfs.
constexpr unsigned pty_slave_first_major = 136;
constexpr unsigned pty_slave_last_major = 143;

// A group without a name, or one whose record outgrows the buffer (ERANGE), is given by its number
// as text, so the result is not empty.
std::string group_name(gid_t gid)
{
    std::vector<char> buffer(16384);
    group g {};
    group* found = nullptr;
    if (getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
    return std::to_string(gid);
}

// Asks for the groups this process runs with, not for the group database: a user added to the
// group after logging in still gets false here.
bool process_has_group(gid_t gid)
{
    if (getegid() == gid) return true;
    // With size 0 getgroups only returns the count, which sizes the vector for the second call.
    // Should that one fail with -1, the loop runs no round and the answer is false.
    int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid) return true;
    return false;
}

// What a link that leads nowhere was meant to lead to, as an absolute path.
std::string missing_target(const std::string& entry)
{
    std::error_code error;
    const std::string text = std::filesystem::read_symlink(entry, error).string();
    if (error || text.empty()) return entry;
    if (text[0] == '/') return text;
    std::size_t slash = entry.rfind('/');
    return slash == std::string::npos ? text : entry.substr(0, slash + 1) + text;
}

// Whether the kernel has a device of this number: every registered
// character device has its entry in /sys/dev/char. Pseudo-terminals have
// none, and nor has a system without sysfs: nothing is known then.
std::optional<bool> device_registered(dev_t device)
{
    struct stat st {};
    if (stat("/sys/dev/char", &st) != 0) return std::nullopt;
    const std::string record = "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    if (stat(record.c_str(), &st) == 0) return true;
    if (major(device) >= pty_slave_first_major && major(device) <= pty_slave_last_major) return std::nullopt;
    return false;
}

// The open found no device: the entry is missing, leads nowhere, or the
// node is there without a device behind it (an unplugged adapter's). A
// device the kernel has that refuses the open (/dev/tty without a
// controlling terminal) is not gone.
bool is_gone(const std::string& entry, int error)
{
    struct stat st {};
    if (entry.empty() || stat(entry.c_str(), &st) != 0) return true;
    if (!S_ISCHR(st.st_mode) || (error != ENOENT && error != ENODEV && error != ENXIO)) return false;
    // An unknown answer counts as not registered, so ENXIO on a pseudo-terminal slave comes out as
    // gone.
    return !device_registered(st.st_rdev).value_or(false);
}

// What the errno of a character device's refusal does not say.
PortNote note_on(const std::string& entry, int error)
{
    struct stat st {};
    if (stat(entry.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return PortNote::none;
    if (st.st_rdev == makedev(controlling_tty_major, controlling_tty_minor)) return PortNote::controlling_terminal;
    if (error == ENOTTY) return PortNote::not_a_terminal;
    return PortNote::none;
}

// A link in a device folder made for a device given by path leads to that
// device, which is what the user named.
std::string named_device(const std::string& entry)
{
    const auto slash = entry.rfind('/');
    // A slash at position 0 has no folder name before it, and slash - 1 would wrap around below.
    if (slash == std::string::npos || slash == 0) return entry;
    const auto parent = entry.rfind('/', slash - 1);
    // Without an earlier slash parent is npos, and npos + 1 wraps to 0, so the folder name starts
    // at the front: "x/ttyS0" gives "x".
    const std::string_view folder = std::string_view(entry).substr(parent + 1, slash - parent - 1);
    struct stat st {};
    if (!folder.starts_with(given_port_folder_prefix) || lstat(entry.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return entry;
    return missing_target(entry);
}

// An entry that is there but is no device at all (a file, a folder) is
// never opened: no terminal behind it.
bool is_no_device(const std::string& entry)
{
    struct stat st {};
    return stat(entry.c_str(), &st) == 0 && !S_ISCHR(st.st_mode);
}

// When stat fails, group stays empty, and the texts take that as the sign to stop after the
// missing permission.
void diagnose_permission(PortDiagnosis& d)
{
    struct stat st {};
    if (stat(d.entry.c_str(), &st) != 0) return;
    d.group = group_name(st.st_gid);
    d.in_group = process_has_group(st.st_gid);
}

// Only a dangling link changes device: lstat sees the link itself while stat follows it and fails.
// Otherwise device stays equal to entry, and the texts tell the two cases apart by that
// comparison.
void diagnose_gone(PortDiagnosis& d)
{
    struct stat st {};
    if (!d.entry.empty() && lstat(d.entry.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(d.entry.c_str(), &st) != 0)
        d.device = missing_target(d.entry);
}

Message busy_text(const PortDiagnosis& d)
{
    if (d.holder.empty()) return text_port_busy;
    switch (d.grabber) {
    case PortGrabber::modem_manager:
        return Message(text_port_busy_by_modem_manager, d.holder, grabber_remedy(d.grabber));
    case PortGrabber::brltty: return Message(text_port_busy_by_brltty, d.holder, grabber_remedy(d.grabber));
    case PortGrabber::none: break;
    }
    return Message(text_port_busy_by, d.holder);
}

Message permission_text(const PortDiagnosis& d)
{
    if (d.group.empty()) return Message(text_port_no_permission, d.entry);
    if (d.in_group) return Message(text_port_group_shut_out, d.entry, d.group);
    return Message(text_port_join_group, d.entry, d.group, d.group);
}

Message gone_text(const PortDiagnosis& d)
{
    if (d.entry.empty()) return Message(text_port_no_device, d.device);
    if (d.device != d.entry) return Message(text_port_link_vanished, d.entry, d.device);
    return Message(text_port_vanished, d.entry);
}

Message other_text(const PortDiagnosis& d)
{
    const char* reason = std::strerror(d.error);
    switch (d.note) {
    case PortNote::controlling_terminal:
        return Message(text_port_not_opened_noted, d.entry, reason, text_port_note_controlling_terminal);
    case PortNote::not_a_terminal:
        return Message(text_port_not_opened_noted, d.entry, reason, text_port_note_not_a_terminal);
    case PortNote::none: break;
    }
    return Message(text_port_not_opened, d.entry, reason);
}

}  // namespace

// Cuts "ModemManager (PID 812)" down to "ModemManager" and compares the whole name; a text without
// " (PID " is compared as it stands, since substr then takes all of it.
PortGrabber grabber_of(const std::string& holder)
{
    const std::string name = holder.substr(0, holder.find(" (PID "));
    if (name == "ModemManager") return PortGrabber::modem_manager;
    if (name == "brltty") return PortGrabber::brltty;
    return PortGrabber::none;
}

const char* grabber_remedy(PortGrabber grabber)
{
    switch (grabber) {
    case PortGrabber::modem_manager: return "sudo systemctl stop ModemManager";
    case PortGrabber::brltty: return "sudo apt remove brltty";
    case PortGrabber::none: break;
    }
    return "";
}

// The order of the tests matters. A folder that may not be searched makes stat fail too, so
// is_gone would call such a port gone if EACCES were not handled before it.
PortDiagnosis diagnose_port(const std::string& entry, int error)
{
    PortDiagnosis d;
    d.error = error;
    d.entry = entry;
    d.device = entry;
    if (port_is_busy(error)) {
        d.trouble = PortTrouble::busy;
        d.holders = port_holders(entry);
        for (const std::string& holder : d.holders) {
            d.holder += (d.holder.empty() ? "" : ", ") + holder;
            // The first grabber found stays, and as the lock's holder leads the list, it has
            // precedence.
            if (d.grabber == PortGrabber::none) d.grabber = grabber_of(holder);
        }
    } else if (error == EACCES || error == EPERM) {
        d.trouble = PortTrouble::no_permission;
        diagnose_permission(d);
    } else if (is_gone(entry, error)) {
        d.trouble = PortTrouble::gone;
        diagnose_gone(d);
    } else if (is_no_device(entry)) {
        // Replaces the caller's errno, so the text says that the entry is no terminal, whatever
        // the open reported.
        d.error = ENOTTY;
    } else {
        d.note = note_on(entry, error);
    }
    return d;
}

PortDiagnosis diagnose_com_port(int comnum, int error)
{
    std::string entry = com_device_path(comnum);
    // com_device_path passes over entries that lead to no usable device; the second search accepts
    // them, so a dangling link is still there to be diagnosed.
    if (entry.empty()) entry = com_device_entry(comnum);
    if (!entry.empty()) entry = named_device(entry);
    PortDiagnosis d = diagnose_port(entry, error);
    // diagnose_port copies entry into device, so the name can only be filled in afterwards. For a
    // number outside the COM blocks it stays empty.
    if (d.device.empty()) d.device = com_device_name(comnum);
    return d;
}

Message diagnosis_text(const PortDiagnosis& d)
{
    switch (d.trouble) {
    case PortTrouble::busy: return busy_text(d);
    case PortTrouble::no_permission: return permission_text(d);
    case PortTrouble::gone: return gone_text(d);
    case PortTrouble::other: break;
    }
    return other_text(d);
}
