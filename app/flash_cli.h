// "quellport flash": the firmware download without a window, for scripts.
#pragma once

// argv[0] is "flash"; returns the process exit status.
int flash_main(int argc, char** argv);
