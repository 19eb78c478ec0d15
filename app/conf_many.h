// "quellport conf" and "quellport at" on several modules at once: one
// single-port run per port as a child process (the program itself), as
// "quellport flash" does, their outcomes side by side, a summary table
// and, with --report, a record line per module.
//
// Child processes rather than threads: each port's run keeps the one-port
// program whole (its port in console_link.fd, a device given by path published in a
// device folder of its own through QUELLPORT_DEVICES, both process-wide),
// and a run that hangs or crashes takes no other module with it.
#pragma once

#include "app/language.h"

// True when the arguments name more than one port, every USB serial
// adapter (--port all) or a report file.
bool conf_many_wanted(int argc, char** argv, bool is_conf);

// argv[0] is "conf" or "at", without --lang. Returns the exit status: 0
// when every module was done, 1 when any failed or was stopped, 2 for
// wrong arguments (or when every port's run refused).
int conf_many_main(int argc, char** argv, bool is_conf, Language language);
