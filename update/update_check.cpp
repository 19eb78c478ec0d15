#include "update/update_check.h"

#include "core/state.h"

// Until the check exists, a finished check only ends the silent first run.
void update_thread_entry(Window*) { firstrun = 0; }
