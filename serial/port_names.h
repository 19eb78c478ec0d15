// COM names and the devices behind them. /dev/ttyS<k> is COM k+1,
// /dev/ttyUSB<k> is COM 101+k, /dev/ttyACM<k> is COM 201+k, looked up in the
// folders of QUELLPORT_DEVICES (colon-separated, default /dev).
#pragma once

#include <string>

// The device path of COM n, empty when no such device exists.
std::string com_device_path(int comnum);
