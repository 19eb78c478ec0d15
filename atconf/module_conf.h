// The module's WiFi configuration over AT commands.
#pragma once

#include "core/window_ops.h"

int load_w60x_conf(Window& window);
int set_w60x_conf(Window& window);
int reset_w60x_conf(Window& window);
