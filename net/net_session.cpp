/*
 * Closes and uses the panel's sockets and shows their status and sent count, with separate locks
 * for descriptor, peer address, count and status.
 */
#include "net/net_session.h"

#include <unistd.h>

#include "core/control_ids.h"
#include "net/number_field.h"

void NetSession::close_socket(std::atomic<int>& fd)
{
    int old = fd;
    if (old == -1) return;
    // The receiver owns the number until it closes it, so the shutdown needs
    // no lock; it must come first, for a sender blocked in send holds the lock.
    ::shutdown(old, SHUT_RDWR);
    // Waits for a send under way to return, so the number can't be closed, and perhaps reused,
    // beneath it.
    std::lock_guard lock(tcpip_fd_lock);
    ::close(old);
    fd = -1;
}

ssize_t NetSession::send(const unsigned char* data, std::size_t length)
{
    sockaddr_in to;
    socklen_t to_length;
    {
        // Copied and released before the descriptor lock, so a blocked send doesn't hold up
        // set_peer.
        std::lock_guard lock(tcpip_addr_lock);
        to = tcpip_cliaddr;
        to_length = tcpip_addrlen;
    }
    std::lock_guard lock(tcpip_fd_lock);
    int client = tcpip_clientfd;
    if (client != -1) return ::send(client, data, length, MSG_NOSIGNAL);
    int main_socket = tcpip_sockfd;
    if (main_socket == -1) return -1;
    return ::sendto(main_socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), to_length);
}

sockaddr_in NetSession::peer()
{
    std::lock_guard lock(tcpip_addr_lock);
    return tcpip_cliaddr;
}

void NetSession::set_peer(const sockaddr_in& peer)
{
    std::lock_guard lock(tcpip_addr_lock);
    tcpip_cliaddr = peer;
    tcpip_addrlen = sizeof peer;
}

// n must not be negative: a failed send's -1 would be cast to a huge unsigned number. The lock
// covers the display too, so totals appear in order.
void NetSession::count_sent(Window& window, ssize_t n)
{
    std::lock_guard lock(tcpip_txlen_lock);
    tcpip_txlen += static_cast<unsigned>(n);
    show_count(window, idc::net_tx_count, tcpip_txlen.load());
}

void NetSession::show_status(Window& window, const Message& text)
{
    std::lock_guard lock(status_lock);
    status_shown = text;
    window.set_text(idc::net_status, text);
}

// Skips the window when the text is already the last one shown, where show_status always sets it.
void NetSession::keep_status(Window& window, const Message& text)
{
    std::lock_guard lock(status_lock);
    if (status_shown == text) return;
    status_shown = text;
    window.set_text(idc::net_status, text);
}
