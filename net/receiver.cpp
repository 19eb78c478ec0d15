#include "net/receiver.h"

void com_tcprx_thread(Window*) {}
