// The network sender thread of the TCP/UDP panel.
#pragma once

#include "core/window_ops.h"

void com_tcptx_thread(Window* window);
