#include "upgrade/upgrade.h"

void entry_xmodem_upgrade(Window&) {}
