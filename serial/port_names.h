// COM names and the devices behind them. /dev/ttyS<k> is COM k+1,
// /dev/ttyUSB<k> is COM 101+k, /dev/ttyACM<k> is COM 201+k, looked up in the
// folders of QUELLPORT_DEVICES (colon-separated, default /dev).
#pragma once

#include <optional>
#include <string>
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
// Where a device entry leads: the entry, and its target when it is a link.
std::string describe_device(const std::string& path);
// The COM number of a device name such as "ttyUSB0", 0 for any other name.
int com_number_of(const std::string& name);
