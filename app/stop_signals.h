// The signals of a headless run. SIGINT (Ctrl-C), SIGTERM, SIGHUP (the
// terminal closed) and SIGQUIT ask every module's session to stop, as the
// stop button does, so that each module gives its port back, every
// finished module is recorded and the summary comes. SIGPIPE and SIGXFSZ
// are ignored: a write to a reader that went away, or past the file size
// limit, fails and is reported instead of ending the run. The caller's
// handlers come back at the end of the scope.
#pragma once

#include <signal.h>

#include <array>

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // A stop was asked for since the scope began.
    static bool asked();

private:
    static constexpr std::array<int, 4> stopping = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    static constexpr std::array<int, 2> ignored = {SIGPIPE, SIGXFSZ};
    struct sigaction old_[stopping.size() + ignored.size()] {};
};
