// "quellport conf" and "quellport at": the module's configuration and free
// AT commands without a window, for scripts that prepare modules in numbers.
#pragma once

// argv[0] is "conf"; returns the process exit status.
int conf_main(int argc, char** argv);
// argv[0] is "at"; returns the process exit status.
int at_main(int argc, char** argv);
