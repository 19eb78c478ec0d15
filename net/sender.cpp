#include "net/sender.h"

void com_tcptx_thread(Window*) {}
