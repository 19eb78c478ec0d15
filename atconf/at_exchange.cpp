#include "atconf/at_exchange.h"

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

// Waits until nothing has come for the settle time, or the settle limit
// has passed on a line that keeps talking; what came goes to the console.
// at_ok or at_stopped: a port that fails is left to the exchange's own
// write and read to report.
int settle(int fd, const AtSettings& with)
{
    if (with.bounds.settle.count() <= 0) return at_ok;
    const IoDeadline limit = deadline_in(with.bounds.settle_limit);
    char chunk[256];
    for (;;) {
        IoResult r = read_some(fd, chunk, sizeof chunk, deadline_in(with.bounds.settle), with.running);
        if (r.error == ETIMEDOUT) return at_ok;
        if (r.error == ECANCELED) return at_stopped;
        if (!r.ok()) return at_ok;
        to_console(with, std::string_view(chunk, r.count));
        if (IoClock::now() >= limit) return at_ok;
    }
}

// Whether the read that stored the bytes from read_start on brought the line
// end that completes the answer: a CR LF whose LF came in this read, also
// when its CR ended the read before (a line that trickles in byte by byte
// ends all the same). Line ends before the first other byte are the empty
// line that ends the module's previous answer, when it came apart from it:
// no answer to this command, also when the answer's first bytes follow them
// in the same read.
bool ends_a_line(std::string_view so_far, std::size_t read_start)
{
    std::size_t answer = so_far.find_first_not_of("\r\n");
    if (answer == std::string_view::npos) return false;
    std::size_t from = read_start > 0 ? read_start - 1 : 0;
    return so_far.find("\r\n", answer > from ? answer : from) != std::string_view::npos;
}

// The error code of a "+ERR=" reply: the text behind it up to the line end.
std::string_view error_code_of(std::string_view reply, std::size_t err)
{
    std::string_view code = reply.substr(err + 5);
    return code.substr(0, code.find_first_of("\r\n"));
}

// A reply that is no answer: its error code when it holds "+ERR=" (and,
// for a free command, no "+OK"), else the reply as far as the text goes.
void refuse_reply(AtAnswer& a, std::string_view reply, const char* buffer)
{
    std::size_t err = reply.find("+ERR=");
    if (err != std::string_view::npos) {
        a.result = at_error_code;
        a.detail = std::string(error_code_of(reply, err));
        return;
    }
    a.result = at_bad_reply;
    a.detail = std::string(buffer);
}

// Judges a reply whose last read brought a line end. A free command's
// "+OK" is searched in the whole reply, stray zero bytes included; any
// other answer is its first line that is not empty, exactly.
void judge(AtAnswer& a, const AtSettings& with, std::string_view reply, const char* buffer, AtExpect expect,
           AtShape shape)
{
    std::size_t start = reply.find_first_not_of("\r\n");
    std::size_t end = reply.find("\r\n", start);
    std::string_view line = reply.substr(start, end - start);
    bool answered = false;
    if (expect == AtExpect::any_ok) {
        std::size_t ok = reply.find("+OK");
        answered = ok != std::string_view::npos;
        if (answered) a.ok = buffer + ok;
    } else if (expect == AtExpect::bare_ok) {
        answered = line == "+OK";
    } else if (line.starts_with("+OK=")) {
        a.value = line.substr(4);
        answered = !shape || shape(a.value);
    }
    if (!answered) {
        a.value = {};
        refuse_reply(a, expect == AtExpect::any_ok ? reply : line, buffer);
        return;
    }
    if (!a.ok) a.ok = buffer + start;
    // What follows the answer in the same reads (a restart's first boot
    // text) answers nothing.
    to_console(with, reply.substr(end + 2));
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
    int received = 0;
    int line_less_reads = 0;
    for (;;) {
        // A full buffer ends the exchange here.
        const std::size_t budget = static_cast<std::size_t>(size - received);
        if (budget == 0) {
            a.result = at_read_failed;
            return;
        }
        IoResult r = read_some(fd, reply + received, budget, deadline, with.running);
        if (!r.ok()) {
            a.result = read_failure(r.error);
            a.error = r.error;
            return;
        }
        std::size_t read_start = static_cast<std::size_t>(received);
        received += static_cast<int>(r.count);
        reply[received] = '\0';
        std::string_view so_far(reply, static_cast<std::size_t>(received));
        if (ends_a_line(so_far, read_start)) {
            judge(a, with, so_far, reply, expect, shape);
            return;
        }
        if (line_less_reads++ > line_less_read_limit) {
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
