// "quellport conf" and "quellport at" on several modules at once: one
// session per port, each in a thread of its own with its own port, link
// and chain, as "quellport flash" does; their outcomes side by side, a
// summary table and, with --report, a record line per module as soon as
// it is done.
#pragma once

#include "app/conf_options.h"

// The run of options that name many ports. Returns the exit status: 0
// when every module was done, 1 when any failed or was stopped, 2 for
// wrong arguments (or when no module's port could be opened).
int conf_many(const ConfOptions& options);
