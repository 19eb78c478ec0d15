// The serial monitor thread: owns the open terminal port.
#pragma once

#include "core/window_ops.h"

// Body of the monitor thread, started by "打开串口".
void com_thread_entry(Window* window);
