// What is left process-wide: only what a signal handler must touch. Every
// other state has one owner (a session of the thread that runs it, or the
// window side that starts it).
#pragma once

#include <atomic>

// The stop flag of the download of `quellport flash`, which its Ctrl-C and
// termination handler clears.
extern std::atomic<int> entryupd;

// The longest firmware path that the many-port flash passes on.
inline constexpr int strFilename_size = 260;
