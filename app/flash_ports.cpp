/*
 * Turns port names into modules, each holding the canonical path of its character device.
 * modules_of replaces a lone "all" with the COM names of the USB adapters, then puts every name
 * through device_of, so both routes meet the same checks. It stops at the first bad name and
 * leaves the modules found before it in the caller's vector, which is complete only when the
 * result is true.
 */
#include "app/flash_ports.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "serial/port_names.h"

namespace {

// Every USB serial adapter present, as COM names in number order.
std::vector<std::string> usb_adapters()
{
    // A listing that fails counts as an empty one, so --port all then reports that no adapter is
    // present.
    std::vector<SerialDevice> devices = list_serial_devices().value_or(std::vector<SerialDevice>{});
    std::sort(devices.begin(), devices.end(), [](const SerialDevice& a, const SerialDevice& b) { return a.comnum < b.comnum; });
    std::vector<std::string> ports;
    for (const SerialDevice& d : devices) {
        // ttyUSB is COM101 on, ttyACM COM201 on; below them the ttyS ports.
        if (d.comnum > 100) ports.push_back(com_name(d.comnum));
    }
    return ports;
}

// The device behind a COM name or a path; empty, with the reason printed,
// when there is none.
std::string device_of(const char* program, const std::string& port)
{
    std::string entry = port;
    if (port.rfind("COM", 0) == 0) {
        const int n = parse_com_name(port);
        entry = n > 0 ? com_device_path(n) : "";
        if (entry.empty()) {
            std::fprintf(stderr, "%s: no serial device is %s\n", program, port.c_str());
            return {};
        }
    }
    std::error_code ec;
    // Resolving symbolic links gives one device one spelling: a /dev/serial/by-id link and the
    // /dev/ttyUSB0 behind it return the same string, which the duplicate check in modules_of
    // compares.
    std::filesystem::path device = std::filesystem::canonical(entry, ec);
    struct stat st {};
    if (ec || stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        std::fprintf(stderr, "%s: not a serial device: %s\n", program, port.c_str());
        return {};
    }
    return device.string();
}

}  // namespace

bool modules_of(const char* program, const std::vector<std::string>& named, std::vector<FlashModule>& modules)
{
    std::vector<std::string> ports = named;
    // Next to another name, "all" is not expanded and would be looked up as a path.
    if (ports.size() == 1 && ports[0] == "all") {
        ports = usb_adapters();
        if (ports.empty()) {
            std::fprintf(stderr, "%s: --port all: no USB serial adapter (ttyUSB, ttyACM) is present\n", program);
            return false;
        }
    }
    for (const std::string& port : ports) {
        FlashModule m;
        m.port = port;
        m.device = device_of(program, port);
        if (m.device.empty()) return false;
        for (const FlashModule& other : modules) {
            if (other.device == m.device) {
                std::fprintf(stderr, "%s: %s and %s are the same device\n", program, other.port.c_str(), port.c_str());
                return false;
            }
        }
        modules.push_back(std::move(m));
    }
    return true;
}

