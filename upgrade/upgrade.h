// The one-click firmware download, run on the monitor thread.
#pragma once

#include "app/window_ops.h"

void entry_xmodem_upgrade(Window& window);
