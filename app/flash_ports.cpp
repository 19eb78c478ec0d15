/*
 * Resolves port arguments to modules, each tied to the canonical path of a character device. The
 * word "all" is first expanded into COM names, then every name takes the same route: COM name to
 * device path, path to canonical path, check of the file type, comparison with the modules already
 * accepted. The first refusal prints its reason and ends the work, leaving the modules accepted
 * before it in the caller's vector.
 */
#include "app/flash_ports.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/terminal_safe.h"
#include "core/message.h"
#include "serial/port_names.h"

namespace {

constexpr Text text_no_usb_adapter{"--port all: 没有USB串口适配器 (ttyUSB, ttyACM)",
                                   "--port all: no USB serial adapter (ttyUSB, ttyACM) is present"};
constexpr Text text_no_device_is{"没有与 %s 对应的串口设备", "no serial device is %s"};
constexpr Text text_not_a_serial_device{"不是串口设备: %s", "not a serial device: %s"};
constexpr Text text_same_device{"%s 和 %s 是同一个设备", "%s and %s are the same device"};

// Why the ports are refused, after program, on standard error.
void refuse(const char* program, const Message& why, Language language)
{
    std::fprintf(stderr, "%s: %s\n", program, render(why, language).c_str());
}

// Every USB serial adapter present, as COM names in number order.
std::vector<std::string> usb_adapters()
{
    // A listing that fails counts as an empty one, so the user is told that no adapter is present.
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
std::string device_of(const char* program, const std::string& port, Language language)
{
    std::string entry = port;
    // Anything that begins with "COM" is taken as a COM name, even if a file of that name exists;
    // such a file needs a path like ./COMx.
    if (port.rfind("COM", 0) == 0) {
        const int n = parse_com_name(port);
        entry = n > 0 ? com_device_path(n) : "";
        if (entry.empty()) {
            refuse(program, Message(text_no_device_is, terminal_safe(port)), language);
            return {};
        }
    }
    std::error_code ec;
    // Links are followed to the end, so a /dev/serial/by-id link and the ttyUSB node it points to
    // give the same string, which the search for duplicates relies on. With ec passed, a missing
    // path is reported there instead of thrown.
    std::filesystem::path device = std::filesystem::canonical(entry, ec);
    struct stat st {};
    if (ec || stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        refuse(program, Message(text_not_a_serial_device, terminal_safe(port)), language);
        return {};
    }
    return device.string();
}

}  // namespace

bool modules_of(const char* program, const std::vector<std::string>& named, Language language,
                std::vector<FlashModule>& modules)
{
    std::vector<std::string> ports = named;
    if (ports.size() == 1 && ports[0] == "all") {
        ports = usb_adapters();
        if (ports.empty()) {
            refuse(program, text_no_usb_adapter, language);
            return false;
        }
    }
    for (const std::string& port : ports) {
        FlashModule m;
        m.named = port;
        // Only this copy is for display; named keeps the argument unchanged for later lookup of
        // the device.
        m.port = terminal_safe(port);
        m.device = device_of(program, port, language);
        if (m.device.empty()) return false;
        for (const FlashModule& other : modules) {
            if (other.device == m.device) {
                refuse(program, Message(text_same_device, other.port, m.port), language);
                return false;
            }
        }
        modules.push_back(std::move(m));
    }
    return true;
}

