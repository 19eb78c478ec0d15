// "quellport flash" on several modules at once: one download session per
// port, each in a thread of its own with its own port, observer and waits,
// their progress side by side, a summary table and, with --report, a
// record line per module as soon as it is done.
#pragma once

#include "app/flash_options.h"

extern const char flash_many_usage[];

// The run of options that name many ports. Returns the exit status: 0
// when every module was written, 1 when any failed or was stopped, 2 for
// wrong arguments (or when no module's port could be opened).
int flash_many(const FlashOptions& options);
