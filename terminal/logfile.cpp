#include "terminal/logfile.h"

void open_logfile(Window&) {}
void open_logdir(Window&) {}
