// The frame every chain of AT exchanges runs in: the port must be open, the
// chain holds the write side of atcmdlock from before it drains the port to
// its last reply, so that the monitor thread neither consumes nor shows the
// module's answers, and it stops at the first exchange that fails.
#pragma once

#include <functional>

#include "atconf/at_exchange.h"
#include "core/window_ops.h"

// How a chain ended.
struct ChainResult {
    enum class Outcome {
        done,     // every exchange succeeded
        no_port,  // no terminal port open: nothing sent, locked or shown
        failed,   // an exchange failed; result and command tell which
        refused,  // nothing sent: a field's text does not fit its command
    };
    Outcome outcome = Outcome::done;
    int result = at_ok;
    // The failing command's name, up to its '=' or line end ("AT+KEY").
    char command[32] = {};
};

inline ChainResult chain_outcome(ChainResult::Outcome outcome)
{
    ChainResult r;
    r.outcome = outcome;
    return r;
}

// The exchanges of one chain on the open terminal port.
class AtChain {
public:
    explicit AtChain(Window& window, int fd) : window_(window), fd_(fd) {}

    // One exchange with the reply in reply(); false when it failed, and the
    // chain must stop.
    bool exchange(const char* command, char** ok_position = nullptr);
    // The last reply, zero-terminated.
    const char* reply() const { return reply_; }
    ChainResult result() const { return result_; }

private:
    Window& window_;
    int fd_;
    char reply_[at_reply_buffer_size] = {};
    ChainResult result_;
};

// Runs body in the frame; body calls exchange() and returns at its first
// false. Outcome::no_port when no terminal port is open.
ChainResult run_at_chain(Window& window, const std::function<void(AtChain&)>& body);
