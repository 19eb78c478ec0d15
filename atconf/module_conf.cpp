/*
 * All three actions return -1 at once, leaving the window untouched.
 */
#include "atconf/module_conf.h"

int load_w60x_conf(Window&) { return -1; }
int set_w60x_conf(Window&) { return -1; }
int reset_w60x_conf(Window&) { return -1; }
