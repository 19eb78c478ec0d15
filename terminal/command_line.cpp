#include "terminal/command_line.h"

void load_atcmd_form_conf(Window&) {}
int send_at_command(Window&, int) { return -1; }
bool EditProc4command(Window&, CommandKey key) { return key == CommandKey::escape; }
