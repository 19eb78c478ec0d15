// "quellport flash" on several modules at once: one single-port run per
// port as a child process (the program itself), their progress side by
// side, a summary table and, with --report, a record line per module.
#pragma once

#include "app/language.h"

// True when the arguments name more than one port, every USB serial
// adapter (--port all) or a report file: the many-port front end runs them.
bool flash_many_wanted(int argc, char** argv);

// argv[0] is "flash", without --lang: language is the one the texts are
// shown in, and every port's run gets it. Returns the exit status: 0 when
// every module was written, 1 when any failed or was stopped, 2 for wrong
// arguments.
int flash_many_main(int argc, char** argv, Language language);
