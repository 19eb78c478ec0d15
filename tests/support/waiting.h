// Waiting in the threaded tests: a condition polled under a generous bound,
// never a bare sleep that judges time.
#pragma once

#include <chrono>
#include <thread>

#include "core/headless_window.h"

// Far above what the awaited events take (milliseconds to a few seconds),
// so that a loaded machine does not fail a test.
inline constexpr std::chrono::milliseconds default_wait_bound{30000};

// Polls done until it holds; false when bound has passed first.
template <typename Done>
bool wait_until(Done done, std::chrono::milliseconds bound = default_wait_bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A detached monitor thread may still return from its last window call when
// a test ends, so the window lives as long as the process.
inline HeadlessWindow& process_window()
{
    static HeadlessWindow* const window = new HeadlessWindow;
    return *window;
}
