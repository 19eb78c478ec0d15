// The port controls of the top bar: the list of COM ports and the open that
// honours the "RTS" check box.
#pragma once

#include "core/window_ops.h"

// Empties the port list, adds one "COM%d" entry per serial device, selects the
// first; the entry's tool tip names the device. When no device folder can be
// read the list keeps its entries.
void fill_comlist(Window& window);
// The terminal port's open sequence with DTR and RTS cleared when "RTS"
// (40128) is ticked: the descriptor or -1. A port that another program
// holds is named on the status line with its holder; other failures are
// left to the caller's message box.
int open_terminal_sequence(Window& window, int comnum);
// The same on the descriptor a download hands back (a fresh open for -1).
int resume_terminal_sequence(Window& window, int fd, int comnum);
