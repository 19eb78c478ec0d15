// The sessions of a headless run, one thread each: every module's download
// or AT chain runs beside the others, each with its own port, observer and
// waits. The front end waits for them in passes of a bounded length, so
// that it draws, records each module as soon as it is done and passes a
// stop on while they run, and a module that hangs holds no other.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SessionGroup {
public:
    explicit SessionGroup(std::size_t count);
    // Joins every session; the front end has waited for them all, or ends
    // the process with end_process_now when one did not end.
    ~SessionGroup();
    SessionGroup(const SessionGroup&) = delete;
    SessionGroup& operator=(const SessionGroup&) = delete;

    // The run flag of every session: the download's and the AT chain's
    // "running", cleared to stop them.
    const std::atomic<int>* running() const { return &running_; }
    void stop() { running_.store(0); }
    bool stopping() const { return running_.load() == 0; }

    // Runs body on a thread of its own as session i; false, with the reason
    // in error, when no thread could be made. A session that is never
    // started (or fails to) is the caller's to record: it is never told.
    bool start(std::size_t i, std::function<void()> body, std::string& error);

    // Until every session has ended: each pass waits up to pass_bound for
    // one to end, tells ended(i) of each that did (on the caller's thread),
    // follows a stop signal, then calls pass. Once stopped, the sessions get
    // stop_bound to end; false when one still runs after it.
    bool run_to_end(std::chrono::milliseconds pass_bound, std::chrono::steady_clock::duration stop_bound,
                    const std::function<void(std::size_t)>& ended, const std::function<void()>& pass);
    // The sessions that had not ended when run_to_end gave up on them.
    std::vector<std::size_t> left_running() const;

private:
    std::vector<std::size_t> take_ended(std::chrono::milliseconds bound);

    std::atomic<int> running_{1};
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<char> finished_;  // the session's body has returned (or it never started)
    std::vector<char> told_;      // ended() was called for it
    std::vector<std::thread> threads_;
};

// Ends the process for a run that gave up on a session that still runs:
// standard streams flushed, then _exit, so that no destructor takes what
// that thread still uses.
[[noreturn]] void end_process_now(int status);
