#include "atconf/at_chain.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "atconf/at_texts.h"
#include "files/fd_io.h"

namespace {
using namespace std::chrono_literals;

// One probe of a restarting module: a module that is up answers "AT" in
// milliseconds, one that boots ignores it.
constexpr std::chrono::milliseconds restart_probe_wait = 300ms;
constexpr char probe_command[] = "AT\r\n";

void name_command(char (&out)[32], std::string_view command)
{
    std::string_view name = command.substr(0, command.find_first_of("=\r\n"));
    std::size_t n = std::min(name.size(), sizeof out - 1);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

// "AT+Z" restarts the module, in any case.
bool restarts_module(std::string_view command)
{
    std::string name(command.substr(0, command.find_first_of("\r\n")));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name == "AT+Z";
}
}  // namespace

Message chain_status_text(const ChainResult& r)
{
    using O = ChainResult::Outcome;
    const Text field = r.field ? *r.field : Text{};
    switch (r.outcome) {
    case O::no_port: return {};
    case O::done: return r.field ? Message(text_read_cut_field, field) : Message(r.done_text);
    case O::refused:
        return Message(r.refusal == ChainResult::Refusal::line_break ? text_field_line_break : text_field_too_long, field);
    case O::failed:
    case O::stopped: return at_failure_text(r.result, r.sent, r.detail);
    }
    return {};
}

bool AtChain::fail(const char* command, const AtAnswer& answer)
{
    result_.outcome = answer.result == at_stopped ? ChainResult::Outcome::stopped : ChainResult::Outcome::failed;
    result_.result = answer.result;
    result_.sent = command;
    result_.detail = answer.detail;
    name_command(result_.command, command);
    return false;
}

bool AtChain::exchange(const char* command, AtExpect expect, AtShape shape)
{
    // A stopped chain sends nothing more: a step that goes on past a failed
    // query must not wait for the line once more, nor drain it again.
    if (result_.outcome == ChainResult::Outcome::stopped) return false;
    AtAnswer a = at_exchange(fd_, with_, command, expect, shape, reply_, at_reply_size);
    if (a.result != at_ok) return fail(command, a);
    value_ = a.value;
    return !restarts_module(command) || wait_for_restart();
}

std::optional<std::string_view> AtChain::query(const char* command, AtShape shape)
{
    if (!exchange(command, AtExpect::value, shape)) return std::nullopt;
    return value_;
}

// The module restarts after its "+OK": what it prints while it boots goes
// to the console, and the chain goes on once it answers "AT" with "+OK".
bool AtChain::wait_for_restart()
{
    const IoDeadline by = deadline_in(with_.bounds.restart);
    AtSettings probe = with_;
    // The restarting command's own reply stays in reply().
    char probe_reply[at_reply_buffer_size];
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(by - IoClock::now());
        AtAnswer a;
        a.result = at_timed_out;
        probe_reply[0] = '\0';
        if (left > 0ms) {
            probe.bounds.reply = std::min(restart_probe_wait, left);
            a = at_exchange(fd_, probe, probe_command, AtExpect::bare_ok, nullptr, probe_reply, at_reply_size);
        }
        if (a.result == at_ok) return true;
        const bool booting = a.result == at_timed_out || a.result == at_bad_reply || a.result == at_error_code ||
                             a.result == at_no_line_end;
        if (!booting || IoClock::now() >= by) {
            if (a.result != at_stopped && booting) a.result = at_timed_out;
            result_.not_back = booting;
            return fail(probe_command, a);
        }
        // Boot text read as the probe's answer is the module's console.
        if (a.result != at_timed_out && with_.console) with_.console(probe_reply);
    }
}

ChainResult run_at_chain(const AtSettings& with, const Text& done_text, const std::function<void(AtChain&)>& body)
{
    const ChainResult no_port = chain_outcome(ChainResult::Outcome::no_port);
    if (!with.link || with.link->fd == -1) return no_port;
    // The monitor thread holds the read side for one read at a time and
    // never across a window operation, so the chain gets the port after at
    // most one read of the monitor's.
    std::unique_lock chain_owns_replies(with.link->reply_lock);
    // The port cannot be closed, and its number handed to another open,
    // while the chain still writes and reads it.
    std::lock_guard port_stays_open(with.link->write_lock);
    int fd = with.link->fd;
    if (fd == -1) return no_port;
    AtChain chain(fd, with);
    chain.result().done_text = done_text;
    body(chain);
    if (with.stopped && chain.result().outcome == ChainResult::Outcome::stopped) with.stopped(chain.result());
    return chain.result();
}
