// The frame every chain of AT exchanges runs in: the port must be open, the
// chain holds the write side of its link's reply lock from before its first command to
// its last reply, so that the monitor thread neither consumes nor shows the
// module's answers, and it stops at the first exchange that fails.
//
// A chain runs on the thread that calls it (the window starts one on a
// worker) and touches no window: it reports through its typed result, of
// which the status texts are one rendering (chain_status_text).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "atconf/at_exchange.h"

// How a chain ended.
struct ChainResult {
    enum class Outcome {
        done,     // every exchange succeeded
        no_port,  // no terminal port open: nothing sent, locked or shown
        failed,   // an exchange failed; result, command and detail tell which
        stopped,  // the port closed while an exchange waited (at_stopped)
        refused,  // nothing sent: a field's text cannot go into its command
    };
    enum class Refusal { too_long, line_break };

    Outcome outcome = Outcome::done;
    int result = at_ok;
    // The failing command's name, up to its '=' or line end ("AT+KEY").
    char command[32] = {};
    std::string sent;    // the failing command as sent
    std::string detail;  // what its failure text quotes
    Refusal refusal = Refusal::too_long;
    // refused: the field's label; done: the first field whose value the
    // window cannot show whole (a read), else null.
    const Text* field = nullptr;
    // The status text of done, e.g. "读取成功!".
    Text done_text{};
    // failed on the "AT" after a restarting command: the module did not
    // answer again within the restart bound.
    bool not_back = false;
};

inline ChainResult chain_outcome(ChainResult::Outcome outcome)
{
    ChainResult r;
    r.outcome = outcome;
    return r;
}

// The status line's text for the result; empty for no_port.
Message chain_status_text(const ChainResult& r);

// The exchanges of one chain on the open terminal port.
class AtChain {
public:
    AtChain(int fd, const AtSettings& with) : fd_(fd), with_(with) {}

    // One exchange with its reply in reply(); false when it failed, and the
    // chain must stop. After a command that restarts the module it also
    // waits, up to the restart bound, until the module answers "AT" again.
    bool exchange(const char* command, AtExpect expect = AtExpect::any_ok, AtShape shape = nullptr);
    // A setting command: its answer is a bare "+OK".
    bool set(const char* command) { return exchange(command, AtExpect::bare_ok); }
    // A query: the value behind "+OK=", none when the answer failed (or did
    // not have the shape).
    std::optional<std::string_view> query(const char* command, AtShape shape);

    // The last reply, zero-terminated (a value may hold zero bytes).
    const char* reply() const { return reply_; }
    ChainResult& result() { return result_; }

private:
    bool fail(const char* command, const AtAnswer& answer);
    bool wait_for_restart();

    int fd_;
    const AtSettings& with_;
    char reply_[at_reply_buffer_size] = {};
    std::string_view value_;
    ChainResult result_;
};

// Runs body in the frame, with done_text as the success text; body calls
// exchange() and returns at its first false. Outcome::no_port when no
// terminal port is open.
ChainResult run_at_chain(const AtSettings& with, const Text& done_text, const std::function<void(AtChain&)>& body);
