#include "serial/terminal_port.h"

void fill_comlist(Window&) {}
int open_terminal_port(int) { return -1; }
void set_speed(int, int) {}
int set_Parity(int, int, int, int) { return 0; }
int set_uart_dtr(int, int) { return -1; }
int set_uart_rts(int, int) { return -1; }
void ClearReceiveBuffer(int) {}
