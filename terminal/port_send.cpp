#include "terminal/port_send.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

#include <mutex>

#include "core/state.h"

namespace {

// About ten times what the longest command takes at the default 115200
// baud, and short enough not to freeze the window when the peer holds
// output back.
constexpr std::chrono::milliseconds port_send_bound{1000};

}  // namespace

void send_to_port(int fd, const unsigned char* data, std::size_t length)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + port_send_bound;
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) return;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
    }
}

bool send_to_terminal_port(const unsigned char* data, std::size_t length)
{
    std::lock_guard lock(comfd_write_lock);
    int fd = comfd;
    if (fd == -1) return false;
    send_to_port(fd, data, length);
    return true;
}
