// The digit fields of the network panel (port, auto-send interval) and its
// two byte counters.
#pragma once

#include "core/window_ops.h"

// The field's text as a decimal number: 0 for an empty field or one that
// starts with no digit; a number beyond int is held at the nearest end.
int number_field(Window& window, int id);
// Shows a byte count in counter label id ("%u").
void show_count(Window& window, int id, unsigned count);
