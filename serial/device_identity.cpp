/*
 * Builds a DeviceIdentity from a device number, using the kernel's tty driver table and the sysfs
 * tree. identify_device_at turns a path into that number for identify_device, which looks up the
 * tty driver, then follows the sysfs record to the hardware, its driver and a USB device above it.
 * A lookup that finds nothing leaves its fields empty.
 */
#include "serial/device_identity.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// The tty driver whose range of device numbers holds device. A line of
// /proc/tty/drivers: name, node, major, minor or first-last, type.
std::string tty_driver_of(dev_t device, const std::string& table)
{
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, node, minors;
        unsigned long major_number = 0;
        if (!(fields >> name >> node >> major_number >> minors)) continue;
        unsigned long first = 0, last = 0;
        // Minors "64-111" give first 64 and last 111; a plain "64" has no dash, so last equals
        // first.
        const auto dash = minors.find('-');
        try {
            first = std::stoul(minors.substr(0, dash));
            last = dash == std::string::npos ? first : std::stoul(minors.substr(dash + 1));
        } catch (const std::exception&) {
            continue;
        }
        if (major_number == major(device) && minor(device) >= first && minor(device) <= last) return name;
    }
    return {};
}

std::string real_path(const std::string& path)
{
    // realpath allocates its result with malloc, hence free as the deleter; null, as for a missing
    // path, becomes an empty string.
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), free);
    return real ? std::string(real.get()) : std::string();
}

std::string last_part(const std::string& path)
{
    // Without a slash, npos + 1 wraps to 0 and the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

std::string first_line(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    // A file that cannot be opened leaves line empty.
    std::getline(in, line);
    return line;
}

// The USB device above the hardware (an adapter's interface or port sits
// below it): the first folder up the tree with an idVendor.
void read_usb(const std::string& hardware, const std::string& devices, DeviceIdentity& id)
{
    // The added slash keeps out a sibling folder whose name merely begins like devices; the climb
    // ends at devices itself.
    for (std::string folder = hardware; folder.size() > devices.size() && folder.starts_with(devices + "/");
         folder = folder.substr(0, folder.rfind('/'))) {
        struct stat st {};
        if (stat((folder + "/idVendor").c_str(), &st) != 0) continue;
        id.usb_vendor = first_line(folder + "/idVendor");
        id.usb_product = first_line(folder + "/idProduct");
        id.usb_serial = first_line(folder + "/serial");
        return;
    }
}
}  // namespace

DeviceIdentity identify_device(dev_t device, const DeviceSources& sources)
{
    DeviceIdentity id;
    id.tty_driver = tty_driver_of(device, sources.tty_drivers);
    const std::string record =
        sources.sys + "/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    const std::string hardware = real_path(record + "/device");
    if (hardware.empty()) return id;
    const std::string driver = real_path(hardware + "/driver");
    if (!driver.empty()) id.driver = last_part(driver);
    // hardware has its links resolved, so the base must be too, or the prefix test could fail.
    read_usb(hardware, real_path(sources.sys + "/devices"), id);
    return id;
}

DeviceIdentity identify_device_at(const std::string& path, const DeviceSources& sources)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return {};
    // st_rdev is the number of the device itself; st_dev would be that of the filesystem holding
    // the node.
    return identify_device(st.st_rdev, sources);
}
