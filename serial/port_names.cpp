#include "serial/port_names.h"

std::string com_device_path(int) { return {}; }
