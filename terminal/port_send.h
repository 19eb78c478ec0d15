// Writing what the user sends to the open terminal port.
#pragma once

#include <cstddef>

// Writes all length bytes to the non-blocking port fd. A port that takes
// nothing more for port_send_bound (output held back by the peer) or fails
// keeps what it took; the rest is dropped, unreported, as a failed write.
void send_to_port(int fd, const unsigned char* data, std::size_t length);
// The same on the terminal port, which cannot be closed meanwhile; false,
// sending nothing, when it is closed.
bool send_to_terminal_port(const unsigned char* data, std::size_t length);
