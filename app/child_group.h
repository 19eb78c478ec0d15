// The runs of a many-port command, one child process per port: started,
// read together with one poll, reaped, and stopped when the user asks
// (SIGTERM to every run, SIGKILL to those still running after a bound).
#pragma once

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/flash_child.h"

// SIGINT and SIGTERM ask the runs to stop for the time of the scope; a
// reader of the output that goes away (SIGPIPE) ends nothing, and the
// children inherit that; the children are waited for here (SIGCHLD at its
// default). The caller's handlers come back afterwards.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // A stop was asked for since the scope began.
    static bool asked();

private:
    struct sigaction old_int_ {}, old_term_ {}, old_pipe_ {}, old_child_ {};
};

class ChildGroup {
public:
    using TakeFor = std::function<FlashChild::Take(std::size_t)>;
    using Ended = std::function<void(std::size_t, const FlashChild&)>;

    // count runs; take_for(i) takes the lines of run i.
    ChildGroup(std::size_t count, TakeFor take_for);

    // Starts run i; false, with the reason in error(i), when it could not.
    bool start(std::size_t i, const std::string& program, const std::vector<std::string>& args);
    const std::string& error(std::size_t i) const;

    // Until every run has ended: waits up to poll_bound for output and takes
    // it, tells ended of each run that ended, passes a stop the user asked
    // for on (SIGTERM at once, SIGKILL after kill_bound), then calls pass.
    void run_to_end(std::chrono::milliseconds poll_bound, std::chrono::steady_clock::duration kill_bound,
                    const Ended& ended, const std::function<void()>& pass);
    // The runs were told to stop.
    bool stopping() const { return stopping_; }

private:
    bool any_running() const;
    void wait_for_output(std::chrono::milliseconds bound);
    void reap_ended(const Ended& ended);
    void stop_when(bool asked, std::chrono::steady_clock::duration kill_bound);

    std::vector<std::unique_ptr<FlashChild>> children_;
    TakeFor take_for_;
    bool stopping_ = false;
    bool killed_ = false;
    std::chrono::steady_clock::time_point stop_at_{};
};
