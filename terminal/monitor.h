// The serial monitor thread: owns the open terminal port.
#pragma once

#include "core/window_ops.h"
#include "terminal/console_session.h"

// Body of the monitor thread, started by "打开串口": opens the port of the
// session's settings and runs the console until "关闭串口" clears comused or
// the port is gone, then closes it.
void com_thread_entry(Window& window, ConsoleSession& session);
