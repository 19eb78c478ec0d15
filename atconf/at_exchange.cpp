#include "atconf/at_exchange.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "atconf/at_texts.h"
#include "core/control_ids.h"
#include "files/fd_io.h"

namespace {
// Reads without a line end that a reply may take before it counts as
// malformed (more than the callers' buffer can hold).
constexpr int line_less_read_limit = 1028;

// The command without its CR LF, as the status texts quote it.
std::string_view shown_command(std::string_view command)
{
    return command.substr(0, command.size() >= 2 ? command.size() - 2 : 0);
}

// Line ends alone are what is left of an answer (its empty line): nothing
// the console needs to show.
void to_console(const AtSettings& with, std::string_view bytes)
{
    if (with.console && bytes.find_first_not_of("\r\n") != std::string_view::npos) with.console(bytes);
}

// Reads until nothing has come for quiet, or limit has passed on a line
// that keeps talking; what came goes to the console. at_ok, or at_stopped
// once running (when given) reads 0: a port that fails is left to the
// exchange's own write and read to report.
int read_until_quiet(int fd, const AtSettings& with, std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                     const std::atomic<int>* running)
{
    const IoDeadline by = deadline_in(limit);
    char chunk[256];
    for (;;) {
        IoResult r = read_some(fd, chunk, sizeof chunk, std::min(deadline_in(quiet), by), running);
        if (r.error == ETIMEDOUT) return at_ok;
        if (r.error == ECANCELED) return at_stopped;
        if (!r.ok()) return at_ok;
        to_console(with, std::string_view(chunk, r.count));
        if (IoClock::now() >= by) return at_ok;
    }
}

// Before a command: the line quiet for the settle time, or the settle
// limit passed on a line that keeps talking.
int settle(int fd, const AtSettings& with)
{
    if (with.bounds.settle.count() <= 0) return at_ok;
    return read_until_quiet(fd, with, with.bounds.settle, with.bounds.settle_limit, with.running);
}

// After a stop: an answer on its way when the stop came, and the pieces of
// one, are read here, not by whoever opens the port next, where they would
// stand before that run's first answer. The stop has been seen, so the run
// flag no longer ends the wait: its bounds do.
void drain_stopped(int fd, const AtSettings& with)
{
    read_until_quiet(fd, with, with.bounds.stopped_quiet, with.bounds.reply, nullptr);
}

// A line that answers a command begins "+OK" or "+ERR", after any stray
// zero bytes: where it begins, or npos. The echo of the command and the
// module's own lines (events, log text, the empty line behind its previous
// answer) answer nothing.
std::size_t answer_start(std::string_view line)
{
    std::size_t start = line.find_first_not_of('\0');
    if (start == std::string_view::npos) return start;
    line.remove_prefix(start);
    return line.starts_with("+OK") || line.starts_with("+ERR") ? start : std::string_view::npos;
}

// An answer that does not fit its command: its error code for a line
// "+ERR=…", else the reply as far as the text goes.
void refuse_reply(AtAnswer& a, std::string_view line, const char* buffer)
{
    if (line.starts_with("+ERR=")) {
        a.result = at_error_code;
        a.detail = std::string(line.substr(5));
        return;
    }
    a.result = at_bad_reply;
    a.detail = std::string(buffer);
}

// Judges the answer line at the start of buffer, which ends at end (its
// CR LF), against what the command expects; received: the bytes in buffer.
void judge(AtAnswer& a, const AtSettings& with, char* buffer, std::size_t received, std::size_t end, AtExpect expect,
           AtShape shape)
{
    const std::string_view reply(buffer, received);
    const std::size_t start = answer_start(reply.substr(0, end));
    std::string_view line = reply.substr(start, end - start);
    bool answered = false;
    if (expect == AtExpect::any_ok) {
        answered = line.starts_with("+OK");
    } else if (expect == AtExpect::bare_ok) {
        answered = line == "+OK";
    } else if (line.starts_with("+OK=")) {
        a.value = line.substr(4);
        answered = !shape || shape(a.value);
    }
    if (!answered) {
        a.value = {};
        refuse_reply(a, line, buffer);
        return;
    }
    a.ok = buffer + start;
    // What follows the answer in the same reads (a restart's first boot
    // text, a line of the module's own) answers nothing: it goes to the
    // console and leaves the buffer, as the lines before the answer do.
    to_console(with, reply.substr(end + 2));
    buffer[end + 2] = '\0';
}

// The reply as it comes in, behind the lines already passed on.
struct Incoming {
    char* bytes;
    int received = 0;

    std::string_view view() const { return {bytes, static_cast<std::size_t>(received)}; }
};

enum class FirstLine { answer, other, incomplete };

// What the first line of what came is: the answer, once the CR LF that
// completes it has come (end: where that begins); a line that answers
// nothing, once its line end has come (end: its length with the line end,
// which may be a CR alone, as an echo typed character by character ends);
// or not yet a whole line.
FirstLine first_line(std::string_view in, std::size_t& end)
{
    const std::size_t line_end = in.find_first_of("\r\n");
    if (line_end == std::string_view::npos) return FirstLine::incomplete;
    if (const std::size_t start = answer_start(in.substr(0, line_end)); start != std::string_view::npos) {
        end = in.find("\r\n", start);
        return end == std::string_view::npos ? FirstLine::incomplete : FirstLine::answer;
    }
    // A CR that ends what came may be the first half of a CR LF.
    if (in[line_end] == '\r' && line_end + 1 == in.size()) return FirstLine::incomplete;
    end = line_end + (in.substr(line_end).starts_with("\r\n") ? 2 : 1);
    return FirstLine::other;
}

// Hands the first count bytes, lines that answer nothing, to the console
// and drops them, so that a module that talks before its answer never
// fills the buffer.
void pass_on(const AtSettings& with, Incoming& in, std::size_t count)
{
    to_console(with, in.view().substr(0, count));
    const std::size_t left = static_cast<std::size_t>(in.received) - count;
    std::memmove(in.bytes, in.bytes + count, left + 1);
    in.received = static_cast<int>(left);
}

int read_failure(int error)
{
    if (error == ETIMEDOUT) return at_timed_out;
    if (error == ECANCELED) return at_stopped;
    return at_read_failed;
}

void exchange(AtAnswer& a, int fd, const AtSettings& with, const char* command, AtExpect expect, AtShape shape, char* reply,
              int size)
{
    if (int settled = settle(fd, with); settled != at_ok) {
        a.result = settled;
        return;
    }
    // One bound from the send on, however the answer trickles in.
    const IoDeadline deadline = deadline_in(with.bounds.reply);
    IoResult sent = write_all(fd, command, std::strlen(command), deadline);
    if (!sent.ok()) {
        a.result = at_send_failed;
        a.error = sent.error;
        return;
    }
    Incoming in{reply};
    int line_less_reads = 0;
    for (;;) {
        // A full buffer ends the exchange here.
        const std::size_t budget = static_cast<std::size_t>(size - in.received);
        if (budget == 0) {
            a.result = at_read_failed;
            return;
        }
        IoResult r = read_some(fd, reply + in.received, budget, deadline, with.running);
        if (!r.ok()) {
            a.result = read_failure(r.error);
            a.error = r.error;
            return;
        }
        in.received += static_cast<int>(r.count);
        reply[in.received] = '\0';
        // The lines of what came that answer nothing go on together, as
        // the module sent them: an empty line among its text stays.
        std::size_t passed = 0;
        for (;;) {
            std::size_t end = 0;
            const FirstLine line = first_line(in.view().substr(passed), end);
            if (line == FirstLine::incomplete) break;
            if (line == FirstLine::answer) {
                pass_on(with, in, passed);
                judge(a, with, reply, static_cast<std::size_t>(in.received), end, expect, shape);
                return;
            }
            passed += end;
        }
        const bool line_ended = passed > 0;
        pass_on(with, in, passed);
        if (line_ended) {
            line_less_reads = 0;
        } else if (line_less_reads++ > line_less_read_limit) {
            a.result = at_no_line_end;
            a.detail = std::string(reply);
            return;
        }
    }
}

// The system's reason of a failed write or read, for the log of the
// terminal: the status text names the command only.
void report_reason(const AtAnswer& a, const char* command)
{
    if (a.error == 0 || a.result == at_timed_out || a.result == at_stopped) return;
    const std::string_view shown = shown_command(command);
    std::fprintf(stderr, "quellport: %s of AT command %.*s: %s\n", a.result == at_send_failed ? "write" : "read",
                 static_cast<int>(shown.size()), shown.data(), io_reason(a.error));
}
}  // namespace

AtAnswer at_exchange(int fd, const AtSettings& with, const char* command, AtExpect expect, AtShape shape, char* reply, int size)
{
    reply[0] = '\0';
    AtAnswer a;
    exchange(a, fd, with, command, expect, shape, reply, size);
    if (a.result == at_stopped) drain_stopped(fd, with);
    report_reason(a, command);
    return a;
}

namespace {
Text failure_entry(int result)
{
    switch (result) {
    case at_send_failed: return text_at_send_failed;
    case at_timed_out: return text_at_timed_out;
    case at_read_failed: return text_at_read_failed;
    case at_no_line_end: return text_at_no_line_end;
    case at_bad_reply: return text_at_bad_reply;
    case at_error_code: return text_at_error_code;
    case at_stopped: return text_at_stopped;
    default: return {};
    }
}
}  // namespace

// The command is quoted always, the reply or the error code where the text has room for it.
Message at_failure_text(int result, std::string_view command, std::string_view detail)
{
    const Text entry = failure_entry(result);
    if (entry.zh.empty()) return {};
    if (result == at_no_line_end || result == at_bad_reply || result == at_error_code)
        return Message(entry, shown_command(command), detail);
    return Message(entry, shown_command(command));
}

int send_atcmd_with_resp(Window& window, int fd, const char* command, char* reply, char** ok_position, int size,
                         const AtBounds& bounds)
{
    AtSettings with;
    with.bounds = bounds;
    AtAnswer a = at_exchange(fd, with, command, AtExpect::any_ok, nullptr, reply, size);
    if (a.result == at_ok && ok_position) *ok_position = const_cast<char*>(a.ok);
    if (a.result != at_ok) window.set_text(idc::status, at_failure_text(a.result, command, a.detail));
    return a.result;
}
