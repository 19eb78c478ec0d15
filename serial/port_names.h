// COM names and the devices behind them. /dev/ttyS<k> is COM k+1,
// /dev/ttyUSB<k> is COM 101+k, /dev/ttyACM<k> is COM 201+k, looked up in the
// folders of QUELLPORT_DEVICES (colon-separated, default /dev). USB adapters
// also have a stable name, a link in QUELLPORT_BY_ID (default
// /dev/serial/by-id) that names the adapter whatever its number.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A serial device that the port list offers.
struct SerialDevice {
    int comnum;        // the n of "COM%d"
    std::string path;  // the entry in its folder, as opened
};

// The device path of COM n, empty when no such device exists. The folders
// are searched in order; the first one holding the name wins, as in the list.
std::string com_device_path(int comnum);
// The device name of COM n that is looked for in the folders ("ttyS4" for
// COM5), empty for a number outside the three blocks.
std::string com_device_name(int comnum);
// Every listed serial device, each COM number once (the first folder's).
// Legacy ttyS entries whose driver reports no UART behind them are left out.
// None when not one of the folders could be read.
std::optional<std::vector<SerialDevice>> list_serial_devices();
// The entry of COM n's name in the first folder that has one at all, even a
// link that leads nowhere or to no character device; empty when no folder
// has it. Tells "gone" from "never there" after a failed open.
std::string com_device_entry(int comnum);
// Where a device entry leads: the entry, and its target when it is a link;
// on a second line the stable name of the device when it has one.
std::string describe_device(const std::string& path);
// The link in the stable-name folder that leads to the same device as path,
// the least such name when there are several; empty when none does.
std::string stable_device_name(const std::string& path);
// The COM number of a device name such as "ttyUSB0", 0 for any other name.
int com_number_of(const std::string& name);

// The name the user sees for COM n: "COM5".
std::string com_name(int comnum);
// The n of a COM name, "COM<n>" with 1 <= n <= 9999 and nothing after the
// digits; 0 for any other text.
int parse_com_name(std::string_view name);
