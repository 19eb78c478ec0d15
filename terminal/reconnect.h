// Finding the open port's adapter again after it vanished: by its stable
// name (serial/port_names.h) when it has one, as a USB adapter may come back
// under another number, else by its COM number's device path.
#pragma once

#include <string>

struct PortIdentity {
    int comnum;          // the COM number it had when it opened
    std::string stable;  // its link in the stable-name folder, empty if none
};

// Who COM comnum is now, taken while it is open.
PortIdentity identify_port(int comnum);
// The COM number under which the adapter is present now, 0 while it is away.
int present_comnum(const PortIdentity& port);
