// The network receiver thread of the TCP/UDP panel.
#pragma once

#include "core/window_ops.h"

void com_tcprx_thread(Window* window);
