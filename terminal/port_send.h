// Writing what the user sends to the open terminal port.
#pragma once

#include <cstddef>

#include "files/fd_io.h"
#include "serial/terminal_link.h"

// Writes all length bytes to the non-blocking port fd. A port that takes
// nothing more for port_send_bound (output held back by the peer) or fails
// keeps what it took; the rest is dropped, and the failure, with the
// system's reason and the count sent, goes to standard error.
IoResult send_to_port(int fd, const unsigned char* data, std::size_t length);
// The same on the terminal port of link, which cannot be closed meanwhile;
// false, sending nothing, when it is closed or a configuration chain holds
// it (then the drop goes to standard error).
bool send_to_terminal_port(TerminalLink& link, const unsigned char* data, std::size_t length);
