// Process-wide application state, one place for all of it. Words that one
// thread writes and another polls are atomics.
// Only the flags and paths of a signal or exit handler stay beside it
// (app/child_group.cpp, app/port_arg.cpp, update/download_file.cpp): such a
// handler may touch nothing else.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <netinet/in.h>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>

class Window;

// The stop flag of the download of `quellport flash`, which its Ctrl-C and
// termination handler clears.
extern std::atomic<int> entryupd;

// The longest firmware path that the many-port flash passes on.
inline constexpr int strFilename_size = 260;

// Panels
extern int showext;
extern int showtcpip;

// Network panel
extern std::atomic<int> tcpiprun;        // the network receiver keeps running while non-zero
// Set from a press of "连接网络" until its receiver has ended: the receiver
// disables the button itself, and a second press before that would start a
// second receiver over the same sockets and counters.
extern std::atomic<bool> receiver_thread_alive;
extern std::atomic<int> tcpip_sockfd;    // the main socket, -1 when none
extern std::atomic<int> tcpip_clientfd;  // the served client of a TCP server, -1 when none
// Held by a sender across its send and by the receiver around the close of
// either socket, so that no send goes to a descriptor number that the system
// has handed on after the close (the serial port, a log file, a new socket).
extern std::mutex tcpip_fd_lock;
extern std::atomic<unsigned> tcpip_rxlen;  // bytes received since the last reset
extern std::atomic<unsigned> tcpip_txlen;  // bytes sent since the last reset
// Held by a sender while it adds to tcpip_txlen and shows the sum, so that of
// two senders the later total is the one shown.
extern std::mutex tcpip_txlen_lock;
// The peer; address, port and length change together under tcpip_addr_lock.
extern std::mutex tcpip_addr_lock;
extern sockaddr_in tcpip_cliaddr;
extern socklen_t tcpip_addrlen;

// Update check: while set, a check is silent.
extern std::atomic<int> firstrun;

// The main dialog, stored as the last step of its set-up.
extern Window* hParentWnd;
