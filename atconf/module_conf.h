// The module's WiFi configuration over AT commands: the handlers of
// "读取配置", "提交配置" and "恢复出厂" in the status panel.
#pragma once

#include "atconf/at_chain.h"
#include "core/window_ops.h"

// Fills the status panel from the module's answers; "读取成功!" when every
// query succeeded.
ChainResult read_module_conf(Window& window);
// Sends the status panel's fields to the module; "配置成功!" at the end.
ChainResult write_module_conf(Window& window);
// Restores the module's factory settings and restarts it;
// "已经恢复出厂设置并重启!" at the end.
ChainResult factory_reset_module(Window& window);

// The same for the window's buttons: -1 when no terminal port is open
// (nothing sent, locked or shown), 0 otherwise, whatever the chain's end.
int load_w60x_conf(Window& window);
int set_w60x_conf(Window& window);
int reset_w60x_conf(Window& window);
