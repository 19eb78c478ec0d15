#include "serial/port_lock.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>

namespace {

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
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        if (!all_digits(e->d_name)) continue;
        struct stat info;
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

}  // namespace

bool lock_port(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) errno = EBUSY;
        return false;
    }
    return ioctl(fd, TIOCEXCL) == 0;
}

void release_port(int fd)
{
    ioctl(fd, TIOCNXCL);
    close(fd);
}

bool port_is_busy(int error)
{
    return error == EBUSY || error == EWOULDBLOCK;
}

std::string port_holder(const std::string& path)
{
    struct stat target;
    if (stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return {};
    const std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    if (!proc) return {};
    std::string holder;
    while (dirent* e = readdir(proc)) {
        if (!all_digits(e->d_name) || e->d_name == self) continue;
        if (has_device_open(e->d_name, target.st_rdev)) {
            holder = program_name(e->d_name) + " (PID " + e->d_name + ")";
            break;
        }
    }
    closedir(proc);
    return holder;
}
