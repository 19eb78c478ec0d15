// The command dispatch of the main dialog for every button whose action is
// not the dialog's own (panels, file dialog and help live in the Qt dialog).
#pragma once

#include "core/window_ops.h"

// Starts body(&window) on a detached worker thread; false (and nothing
// started) when the system cannot make one.
bool start_worker(void (*body)(Window*), Window& window);

// Runs the action of button id; false when id is not one of these buttons.
bool dispatch_command(Window& window, int id);
