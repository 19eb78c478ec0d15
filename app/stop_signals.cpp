#include "app/stop_signals.h"

namespace {

// Set by the handler, read by the front end's wait for its sessions, which
// then clears their run flag. Process-wide because a signal handler must
// reach it, and a handler may touch nothing else.
volatile sig_atomic_t stop_asked = 0;

void ask_stop(int)
{
    stop_asked = 1;
}

}  // namespace

StopSignals::StopSignals()
{
    stop_asked = 0;
    struct sigaction stop {};
    stop.sa_handler = ask_stop;
    // A write to a terminal or a pipe that the signal interrupts goes on,
    // so that the summary is not cut by the stop it reports.
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    std::size_t k = 0;
    for (int sig : stopping) sigaction(sig, &stop, &old_[k++]);
    for (int sig : ignored) sigaction(sig, &ignore, &old_[k++]);
}

StopSignals::~StopSignals()
{
    std::size_t k = 0;
    for (int sig : stopping) sigaction(sig, &old_[k++], nullptr);
    for (int sig : ignored) sigaction(sig, &old_[k++], nullptr);
}

bool StopSignals::asked()
{
    return stop_asked != 0;
}
