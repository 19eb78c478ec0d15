// The check for a newer build of the tool.
#pragma once

#include "core/window_ops.h"

void update_thread_entry(Window* window);
