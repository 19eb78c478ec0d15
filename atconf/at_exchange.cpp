#include "atconf/at_exchange.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "atconf/status_text.h"
#include "core/control_ids.h"

namespace {
using clock = std::chrono::steady_clock;

// The module answers within milliseconds; a reply that trickles in keeps the
// exchange alive, since every chunk starts this wait afresh.
constexpr std::chrono::milliseconds reply_wait{3000};
// Reads without a line end that a reply may take before it counts as
// malformed (more than the callers' buffer can hold).
constexpr int line_less_read_limit = 1028;
constexpr std::size_t status_text_size = 1028;

// The command without its CR LF, as the status texts quote it.
std::string_view shown_command(const char* command)
{
    std::string_view c(command);
    return c.substr(0, c.size() >= 2 ? c.size() - 2 : 0);
}

void report(Window& window, int result, const char* command, std::string_view detail)
{
    const char* pattern = "";
    switch (result) {
    case at_send_failed: pattern = "发送AT指令[%s]失败!"; break;
    case at_timed_out: pattern = "接收AT指令[%s]回复超时!"; break;
    case at_read_failed: pattern = "接收AT指令[%s]回复失败!"; break;
    case at_no_line_end: pattern = "AT指令[%s]回复格式[%s]错误!"; break;
    case at_bad_reply: pattern = "AT指令[%s]回复格式[%s]错误!!"; break;
    case at_error_code: pattern = "AT指令[%s]接收到错误回复码[%s]!"; break;
    default: return;
    }
    StatusText<status_text_size> text;
    format_status(text, pattern, shown_command(command), detail);
    window.set_text(idc::status, text.view());
}

// Milliseconds left until deadline, at least 0, for poll.
int left_ms(clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the port to become ready for events; false when the bound
// passed or the wait failed. A hang-up or a line error counts as ready, so
// that the read that follows reports it.
bool wait_ready(int fd, short events)
{
    const auto deadline = clock::now() + reply_wait;
    for (;;) {
        pollfd p{fd, events, 0};
        int rc = poll(&p, 1, left_ms(deadline));
        if (rc < 0 && errno == EINTR) continue;
        return rc > 0 && !(p.revents & POLLNVAL);
    }
}

// The whole command, also when the port takes it in parts: a command cut
// short would only earn an error reply or silence from the module.
bool write_command(int fd, const char* command, std::size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, command, length);
        if (n > 0) {
            command += n;
            length -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_ready(fd, POLLOUT)) return false;
        } else {
            return false;
        }
    }
    return true;
}

ssize_t read_some(int fd, char* into, std::size_t budget)
{
    for (;;) {
        ssize_t n = read(fd, into, budget);
        if (n < 0 && errno == EINTR) continue;
        return n;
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

// Judges a reply whose last read brought a line end. The whole reply is
// searched, stray zero bytes included, so that nothing before the answer
// can hide it.
int judge(std::string_view reply, char* buffer, char** ok_position, std::string_view& detail)
{
    std::size_t ok = reply.find("+OK");
    if (ok != std::string_view::npos) {
        if (ok_position) *ok_position = buffer + ok;
        return at_ok;
    }
    std::size_t err = reply.find("+ERR=");
    if (err != std::string_view::npos) {
        detail = error_code_of(reply, err);
        return at_error_code;
    }
    detail = std::string_view(buffer);
    return at_bad_reply;
}

int exchange(int fd, const char* command, char* reply, char** ok_position, int size, std::string_view& detail)
{
    if (!write_command(fd, command, std::strlen(command))) return at_send_failed;
    int received = 0;
    int line_less_reads = 0;
    for (;;) {
        if (!wait_ready(fd, POLLIN)) return at_timed_out;
        // A full buffer asks for 0 bytes and ends the exchange here.
        ssize_t n = read_some(fd, reply + received, static_cast<std::size_t>(size - received));
        if (n <= 0) return at_read_failed;
        std::size_t read_start = static_cast<std::size_t>(received);
        received += static_cast<int>(n);
        reply[received] = '\0';
        std::string_view so_far(reply, static_cast<std::size_t>(received));
        if (!ends_a_line(so_far, read_start)) {
            if (line_less_reads++ > line_less_read_limit) {
                detail = std::string_view(reply);
                return at_no_line_end;
            }
            continue;
        }
        return judge(so_far, reply, ok_position, detail);
    }
}
}  // namespace

int send_atcmd_with_resp(Window& window, int fd, const char* command, char* reply, char** ok_position, int size)
{
    reply[0] = '\0';
    std::string_view detail;
    int result = exchange(fd, command, reply, ok_position, size, detail);
    report(window, result, command, detail);
    return result;
}
