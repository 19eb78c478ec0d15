#include "serial/terminal_port.h"

void fill_comlist(Window&) {}
