// What kind of device a serial port's node is: its tty driver, the driver
// of the hardware behind it and, for a USB adapter, the adapter's vendor,
// product and serial number as sysfs gives them. A port that vanished is
// taken back only from a device of the same kind, not from whatever
// terminal now has its name.
#pragma once

#include <string>
#include <sys/types.h>

struct DeviceIdentity {
    std::string tty_driver;  // /proc/tty/drivers: "usbserial", "serial", "pty_slave"; empty: no tty
    std::string driver;      // the hardware's driver in sysfs: "ftdi_sio", "cp210x"; empty: none
    std::string usb_vendor;  // idVendor, idProduct, serial of the USB device; empty when not told
    std::string usb_product;
    std::string usb_serial;

    bool operator==(const DeviceIdentity&) const = default;
};

// Where the kernel tells it; tests give folders of their own.
struct DeviceSources {
    std::string sys = "/sys";
    std::string tty_drivers = "/proc/tty/drivers";
};

// The identity of the character device with this number.
DeviceIdentity identify_device(dev_t device, const DeviceSources& sources = {});
// The identity of the device at path (links followed); all empty when
// there is no character device.
DeviceIdentity identify_device_at(const std::string& path, const DeviceSources& sources = {});
