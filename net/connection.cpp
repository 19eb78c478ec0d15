#include "net/connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include "core/state.h"

void close_tcpip_socket(std::atomic<int>& fd)
{
    int old = fd;
    if (old == -1) return;
    // The receiver owns the number until it closes it, so the shutdown needs
    // no lock; it must come first, for a sender blocked in send holds the lock.
    ::shutdown(old, SHUT_RDWR);
    std::lock_guard lock(tcpip_fd_lock);
    ::close(old);
    fd = -1;
}

ssize_t send_on_tcpip(const unsigned char* data, std::size_t length)
{
    sockaddr_in peer;
    socklen_t peer_length;
    {
        std::lock_guard lock(tcpip_addr_lock);
        peer = tcpip_cliaddr;
        peer_length = tcpip_addrlen;
    }
    std::lock_guard lock(tcpip_fd_lock);
    int client = tcpip_clientfd;
    if (client != -1) return ::send(client, data, length, MSG_NOSIGNAL);
    int main_socket = tcpip_sockfd;
    if (main_socket == -1) return -1;
    return ::sendto(main_socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&peer), peer_length);
}

sockaddr_in tcpip_peer()
{
    std::lock_guard lock(tcpip_addr_lock);
    return tcpip_cliaddr;
}

void set_tcpip_peer(const sockaddr_in& peer)
{
    std::lock_guard lock(tcpip_addr_lock);
    tcpip_cliaddr = peer;
    tcpip_addrlen = sizeof peer;
}
