/*
 * Recognises an adapter that went away and came back, by comparing what identify_port recorded
 * while the port was open with what is present now.
 */
#include "terminal/reconnect.h"

#include <sys/stat.h>

#include "serial/port_names.h"

namespace {
bool device_of(const std::string& path, dev_t* device)
{
    struct stat st {};
    // stat follows links, so a stable link and a COM path that lead to one device give the same
    // st_rdev.
    if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    *device = st.st_rdev;
    return true;
}

// The listed COM port whose entry leads to the device behind link.
int comnum_of_stable_name(const std::string& link)
{
    dev_t wanted{};
    if (!device_of(link, &wanted)) return 0;
    auto devices = list_serial_devices();
    if (!devices) return 0;
    for (const SerialDevice& d : *devices) {
        dev_t device{};
        if (device_of(d.path, &device) && device == wanted) return d.comnum;
    }
    return 0;
}
}  // namespace

PortIdentity identify_port(int comnum)
{
    const std::string path = com_device_path(comnum);
    return {comnum, stable_device_name(path), identify_device_at(path)};
}

int present_comnum(const PortIdentity& port)
{
    // The stable link may give a new number; the kind of device is compared afterwards in either
    // case.
    const int present = port.stable.empty() ? port.comnum : comnum_of_stable_name(port.stable);
    if (present == 0) return 0;
    const std::string path = com_device_path(present);
    return !path.empty() && identify_device_at(path) == port.device ? present : 0;
}
