// The panel's sockets between the receiver, which opens and closes them, and
// any number of senders, which use them: a close and a send never overlap, and
// the peer address is read and written as one piece.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>

// Shuts the socket in fd down, which makes a send that waits on it fail at
// once, then closes it and stores -1, never while a send is under way.
// Nothing when fd holds -1. Only the receiver calls it.
void close_tcpip_socket(std::atomic<int>& fd);

// One send of length bytes: to the served client of a TCP server when there
// is one, otherwise on the main socket to the peer address (a connected
// socket ignores it). Returns the count sent, or -1 (no socket, or the
// send failed). A send to a TCP peer that takes nothing waits until it does
// or until the receiver closes the socket.
ssize_t send_on_tcpip(const unsigned char* data, std::size_t length);

// The peer address (tcpip_cliaddr) as a copy, and its replacement.
sockaddr_in tcpip_peer();
void set_tcpip_peer(const sockaddr_in& peer);
