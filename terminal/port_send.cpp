#include "terminal/port_send.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "serial/terminal_link.h"

namespace {

// About ten times what the longest command takes at the default 115200
// baud, and short enough not to freeze the window when the peer holds
// output back.
constexpr std::chrono::milliseconds port_send_bound{1000};

}  // namespace

IoResult send_to_port(int fd, const unsigned char* data, std::size_t length)
{
    IoResult r = write_all(fd, data, length, deadline_in(port_send_bound));
    if (!r.ok())
        std::fprintf(stderr, "quellport: write to the terminal port: %s (%zu of %zu bytes sent)\n",
                     io_reason(r.error), r.count, length);
    return r;
}

bool send_to_terminal_port(TerminalLink& link, const unsigned char* data, std::size_t length)
{
    // A configuration chain holds the port for its whole exchange; the
    // window thread must not wait that long, and a command between the
    // chain's commands would take one of their answers.
    std::unique_lock lock(link.write_lock, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (link.fd != -1)
            std::fprintf(stderr, "quellport: write to the terminal port: busy with a configuration exchange "
                                 "(%zu bytes not sent)\n",
                         length);
        return false;
    }
    int fd = link.fd;
    if (fd == -1) return false;
    send_to_port(fd, data, length);
    return true;
}
