/*
 * Prints to standard error that flashing is unavailable and returns 2.
 */
#include "upgrade/flash_cli.h"

#include <cstdio>

int flash_main(int, char**)
{
    std::fputs("quellport flash: not available in this build\n", stderr);
    return 2;
}
