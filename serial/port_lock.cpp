/*
 * Takes and gives up exclusive use of an open port, and names the programs that have a device
 * open. lock_port and release_port work on a descriptor, port_holders on a path: it asks
 * lock_holder who owns the lock, searches the descriptors of the other processes with
 * has_device_open and sorts the owner to the front.
 */
#include "serial/port_lock.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

// Tells process folders and descriptor numbers from the other names in /proc, such as "self", "."
// and "..".
bool all_digits(std::string_view name)
{
    if (name.empty()) return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whether one of the descriptors of process pid refers to the device.
bool has_device_open(const std::string& pid, dev_t device)
{
    std::string folder = "/proc/" + pid + "/fd";
    DIR* dir = opendir(folder.c_str());
    // A process that has ended, or whose descriptors this user may not read, counts as not having
    // the device open.
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        if (!all_digits(e->d_name)) continue;
        struct stat info;
        // Device numbers are compared, not paths, so a descriptor opened through another link or
        // node counts too.
        if (stat((folder + "/" + e->d_name).c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string program_name(const std::string& pid)
{
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "?" : name;
}

// The process that holds a lock on the inode of target, from /proc/locks:
// "1: FLOCK  ADVISORY  WRITE 4711 00:19:5 0 EOF" names the locker's PID and
// the inode as the major and minor (hex) of its file system and its number;
// lines with "->" are programs waiting for a lock, not holding one. -1 when
// none is listed.
long lock_holder(const struct stat& target)
{
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.size() < 6 || w[1] == "->") continue;
        for (std::size_t i = 1; i < w.size(); ++i) {
            unsigned fs_major = 0, fs_minor = 0;
            unsigned long inode = 0;
            char end = 0;
            // Exactly 3 conversions mean that the word ends after the inode, as %c found nothing
            // more. "00:19:5" gives major 0, minor 0x19 = 25 and inode 5; the word before it is
            // the PID.
            if (std::sscanf(w[i].c_str(), "%x:%x:%lu%c", &fs_major, &fs_minor, &inode, &end) != 3) continue;
            const long pid = std::strtol(w[i - 1].c_str(), nullptr, 10);
            if (pid > 0 && makedev(fs_major, fs_minor) == target.st_dev && inode == target.st_ino) return pid;
            break;
        }
    }
    return -1;
}

}  // namespace

bool lock_port(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) errno = EBUSY;
        return false;
    }
    // When this fails, the flock is still held on fd until the caller closes it.
    return ioctl(fd, TIOCEXCL) == 0;
}

void release_port(int fd)
{
    // Needs the descriptor still open, so it comes before the close.
    ioctl(fd, TIOCNXCL);
    close(fd);
}

bool port_is_busy(int error)
{
    return error == EBUSY || error == EWOULDBLOCK;
}

std::vector<std::string> port_holders(const std::string& path)
{
    struct stat target;
    if (stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return {};
    const long self = getpid();
    const long locker = lock_holder(target);
    std::vector<long> pids;
    DIR* proc = opendir("/proc");
    if (!proc) return {};
    while (dirent* e = readdir(proc)) {
        if (!all_digits(e->d_name)) continue;
        const long pid = std::strtol(e->d_name, nullptr, 10);
        if (pid != self && has_device_open(e->d_name, target.st_rdev)) pids.push_back(pid);
    }
    closedir(proc);
    // With locker 4711, the numbers 300, 900, 4711 become 4711, 300, 900. When the locker is -1 or
    // this process, no element matches it and the order is plainly ascending.
    std::sort(pids.begin(), pids.end(), [locker](long a, long b) { return (a == locker) != (b == locker) ? a == locker : a < b; });
    std::vector<std::string> holders;
    for (long pid : pids) holders.push_back(program_name(std::to_string(pid)) + " (PID " + std::to_string(pid) + ")");
    return holders;
}

std::string port_holder(const std::string& path)
{
    std::string joined;
    for (const std::string& holder : port_holders(path)) joined += (joined.empty() ? "" : ", ") + holder;
    return joined;
}
