#include "terminal/monitor.h"

void com_thread_entry(Window*) {}
