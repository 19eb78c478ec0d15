// Finding the open port's adapter again after it vanished: by its stable
// name (serial/port_names.h) when it has one, as a USB adapter may come back
// under another number, else by its COM number's device path. Only a device
// of the same kind counts (serial/device_identity.h): another terminal that
// takes the name meanwhile (a link now leading to /dev/ptmx, another
// adapter under the number) is waited past.
#pragma once

#include <string>

#include "serial/device_identity.h"

struct PortIdentity {
    int comnum;            // the COM number it had when it opened
    std::string stable;    // its link in the stable-name folder, empty if none
    DeviceIdentity device;  // what kind of device it was
};

// Who COM comnum is now, taken while it is open.
PortIdentity identify_port(int comnum);
// The COM number under which the adapter is present now, 0 while it is away
// or something else has its name.
int present_comnum(const PortIdentity& port);
