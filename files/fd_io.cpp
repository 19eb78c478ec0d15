#include "files/fd_io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// A cleared run flag must end a wait promptly; data ends it at once
// whatever this is, because poll() wakes on the first byte.
constexpr auto run_check_interval = 20ms;

// The poll timeout until deadline, at most cap (or -1 for no deadline and
// no cap); 0 once the deadline has passed.
int poll_timeout(IoDeadline deadline, milliseconds cap)
{
    if (deadline == no_deadline) return cap > 0ms ? static_cast<int>(cap.count()) : -1;
    auto left = ceil<milliseconds>(deadline - IoClock::now());
    if (left <= 0ms) return 0;
    if (cap > 0ms) left = std::min(left, cap);
    return static_cast<int>(std::min<milliseconds::rep>(left.count(), 1 << 30));
}

// Waits for events on fd: 0 when they came (or a hang-up or error, which
// the call that follows reports), else ETIMEDOUT, ECANCELED or poll's errno.
int wait_for(int fd, short events, IoDeadline deadline, const std::atomic<int>* running)
{
    const milliseconds cap = running ? duration_cast<milliseconds>(run_check_interval) : 0ms;
    for (;;) {
        if (running && running->load() == 0) return ECANCELED;
        if (deadline != no_deadline && IoClock::now() >= deadline) return ETIMEDOUT;
        pollfd p{fd, events, 0};
        int r = poll(&p, 1, poll_timeout(deadline, cap));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (r == 0) continue;
        if (p.revents & POLLNVAL) return EBADF;
        return 0;
    }
}

}  // namespace

IoDeadline deadline_in(milliseconds bound)
{
    const auto now = IoClock::now();
    if (bound >= duration_cast<milliseconds>(IoDeadline::max() - now)) return no_deadline;
    return now + bound;
}

int wait_readable(int fd, IoDeadline deadline, const std::atomic<int>* running)
{
    return wait_for(fd, POLLIN, deadline, running);
}

IoResult write_all(int fd, const void* data, std::size_t length, IoDeadline deadline, const std::atomic<int>* running)
{
    IoResult r;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (r.count < length) {
        ssize_t n = ::write(fd, bytes + r.count, length - r.count);
        if (n > 0) {
            r.count += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            r.error = errno;
            return r;
        }
        if (n == 0) {
            r.error = EIO;  // a device that takes nothing and says nothing
            return r;
        }
        if (int waited = wait_for(fd, POLLOUT, deadline, running); waited != 0) {
            r.error = waited;
            return r;
        }
    }
    return r;
}

IoResult read_some(int fd, void* into, std::size_t budget, IoDeadline deadline, const std::atomic<int>* running)
{
    IoResult r;
    if (budget == 0) return r;
    for (;;) {
        // Waiting first keeps the deadline also on a blocking descriptor;
        // a hang-up wakes the wait, and the read then reports it.
        if (int waited = wait_for(fd, POLLIN, deadline, running); waited != 0) {
            r.error = waited;
            return r;
        }
        ssize_t n = ::read(fd, into, budget);
        if (n > 0) {
            r.count = static_cast<std::size_t>(n);
            return r;
        }
        if (n == 0) {
            r.error = EPIPE;
            return r;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        r.error = errno;
        return r;
    }
}

const char* io_reason(int error)
{
    switch (error) {
    case ETIMEDOUT: return "no progress before the deadline";
    case ECANCELED: return "stopped";
    case EPIPE: return "the other end hung up";
    default: return std::strerror(error);
    }
}
