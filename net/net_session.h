// One run of the network panel's connection: the sockets, the peer address,
// the byte counters and the last status text, between the receiver thread,
// which opens and closes the sockets, any number of senders, which use them,
// and the window's holder of the session (app/net_panel.h), which asks the
// receiver to stop and resets the counters.
//
// The receiver and every sender hold the session through a shared_ptr, so
// that a sender that outlives its receiver still finds it (closed).
// A close and a send never overlap, and the peer address is read and written
// as one piece.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <mutex>

#include "core/message.h"
#include "core/window_ops.h"

class NetSession {
public:
    NetSession() = default;
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    // The receiver keeps running while non-zero; "断开网络" clears it.
    std::atomic<int> tcpiprun{0};
    // From a press of "连接网络" until the receiver's last window call: one
    // receiver at a time, and a press while one ends starts none.
    std::atomic<bool> receiver_thread_alive{false};
    // Opened by the receiver, and closed by its clean-up on every path.
    std::atomic<int> tcpip_sockfd{-1};    // the main socket, -1 when none
    std::atomic<int> tcpip_clientfd{-1};  // the served client of a TCP server, -1 when none
    std::atomic<unsigned> tcpip_rxlen{0};  // bytes received since the last reset
    std::atomic<unsigned> tcpip_txlen{0};  // bytes sent since the last reset
    // The boxes that take effect while the session runs, set by the window's
    // holder when they change: "16进制显示接收" for the next batch shown,
    // "自动发送" for every sender after its next send.
    std::atomic<bool> hex_rx{false};
    std::atomic<bool> auto_send{false};

    // Shuts the socket in fd (one of the two above) down, which makes a send
    // that waits on it fail at once, then closes it and stores -1, never
    // while a send is under way. Nothing when fd holds -1. Only the receiver
    // calls it.
    void close_socket(std::atomic<int>& fd);
    // One send of length bytes: to the served client of a TCP server when
    // there is one, otherwise on the main socket to the peer address (a
    // connected socket ignores it). Returns the count sent, or -1 (no socket,
    // or the send failed). A send to a TCP peer that takes nothing waits
    // until it does or until the receiver closes the socket.
    ssize_t send(const unsigned char* data, std::size_t length);

    // The peer address (tcpip_cliaddr) as a copy, and its replacement.
    sockaddr_in peer();
    void set_peer(const sockaddr_in& peer);

    // Adds n to tcpip_txlen and shows the sum in "发送：".
    void count_sent(Window& window, ssize_t n);

    // Sets the panel's status line. Worker threads only: the lock is held
    // across the window call, and the UI thread must never wait for it.
    void show_status(Window& window, const Message& text);
    // The same, unless the session's last status text is text already: for
    // a state that every pass finds again (a closed stream, a failing socket).
    void keep_status(Window& window, const Message& text);

private:
    // Held by a sender across its send and by the receiver around the close
    // of either socket, so that no send goes to a descriptor number that the
    // system has handed on after the close (the serial port, a log file, a
    // new socket).
    std::mutex tcpip_fd_lock;
    // Held while tcpip_txlen grows and its sum is shown, so that of two
    // senders the later total is the one shown.
    std::mutex tcpip_txlen_lock;
    // Address, port and length change together under it.
    std::mutex tcpip_addr_lock;
    sockaddr_in tcpip_cliaddr{};
    socklen_t tcpip_addrlen = 0;
    // The status text the session set last, as entry and arguments, not as
    // the window shows it; held across the window call, so that the texts
    // reach the window in the order they are recorded.
    std::mutex status_lock;
    Message status_shown;
};
