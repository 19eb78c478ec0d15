// The command dispatch of the main dialog for every button whose action is
// not the dialog's own (panels, file dialog and help live in the Qt dialog).
#pragma once

#include "app/window_ops.h"

// Runs the action of button id; false when id is not one of these buttons.
bool dispatch_command(Window& window, int id);
