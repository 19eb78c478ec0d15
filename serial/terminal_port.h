// The terminal port: the COM port as the serial monitor thread uses it.
#pragma once

#include "app/window_ops.h"

// Empties the port list, adds one "COM%d" entry per serial device, selects the first.
void fill_comlist(Window& window);
