// The console log file and the two buttons that show it.
#pragma once

#include "app/window_ops.h"

// "打开日志": the current port's log file in the file browser.
void open_logfile(Window& window);
// "打开目录": the log folder in the file browser.
void open_logdir(Window& window);
