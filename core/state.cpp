/*
 * Defines the process-wide stop flag; it starts at 0, as cleared.
 */
#include "core/state.h"

std::atomic<int> entryupd{0};
