#include "net/receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>

#include "core/control_ids.h"
#include "net/net_texts.h"
#include "net/number_field.h"
#include "net/receive_view.h"
#include "net/sender.h"

namespace {
using clock = std::chrono::steady_clock;

// One wait for data; idc::net_disconnect takes effect within this time.
constexpr std::chrono::milliseconds pass_period{300};
// The most read from a served client in one call.
constexpr int client_chunk = 4080;
// The receive buffer holds the largest chunk and zero bytes behind it.
constexpr int receive_buffer_size = 4096;
static_assert(max_receive_chunk < receive_buffer_size && client_chunk < receive_buffer_size);
// The largest int: the system caps the backlog at its own maximum.
constexpr int listen_backlog = INT_MAX;

// Buttons disabled while the receiver starts.
constexpr int starting_disabled[] = {idc::net_connect, idc::net_disconnect, idc::net_send, idc::net_server,
                                     idc::net_udp};
// Buttons enabled again by the clean-up.
constexpr int cleanup_enabled[] = {idc::net_connect, idc::net_server, idc::net_udp};

// The one mode whose main socket only accepts connections: the data comes
// on the served client's.
bool tcp_server(const ReceiverSettings& s)
{
    return s.server && !s.udp;
}

// What one receiver works with: its window, its session and the settings it
// was started with.
struct Run {
    Window& w;
    NetSession& session;
    const std::shared_ptr<NetSession>& handle;  // for the senders it starts
    const ReceiverSettings& settings;
    void status(const Message& text) { session.show_status(w, text); }
    void keep_status(const Message& text) { session.keep_status(w, text); }
};

// A failed step of the start-up: its text with the system's reason, which
// stays on the status line until the next action (the clean-up keeps it).
void report_start_failure(Run& r, const Text& text)
{
    const int error = errno;
    r.status(Message(text, std::strerror(error)));
}

// text names the peer: its dotted address and its port.
void set_peer_status(Run& r, const sockaddr_in& peer, const Text& text)
{
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    r.status(Message(text, std::string_view(address), ntohs(peer.sin_port)));
}

// Received chunks wait here to be shown together (net/receive_view.h),
// with the status line of the main socket's sender.
struct Pending {
    ReceiveBatch batch;
    bool peer_due = false;  // net_text::data_from for peer
    sockaddr_in peer{};
};

// Shows what waits, in the order of a chunk's display: the counter, the
// sender, the bytes. The counter always shows the exact total.
void show_pending(Run& r, Pending& p)
{
    if (p.batch.empty()) return;
    show_count(r.w, idc::net_rx_count, r.session.tcpip_rxlen.load());
    if (p.peer_due) set_peer_status(r, p.peer, net_text::data_from);
    p.peer_due = false;
    p.batch.show(r.w, r.session.hex_rx);
}

void take_received(Run& r, Pending& p, const unsigned char* buffer, ssize_t n)
{
    r.session.tcpip_rxlen += static_cast<unsigned>(n);
    p.batch.take(buffer, static_cast<int>(n));
}

sockaddr_in ipv4_address(in_addr_t address, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(port);
    return a;
}

bool start_server(Run& r, int fd)
{
    sockaddr_in local = ipv4_address(htonl(INADDR_ANY), r.settings.port);
    r.session.set_peer(local);
    if (!r.settings.udp) {
        // A port whose last connection waits out its TIME_WAIT can be bound
        // again at once, as a restarted test server expects; two listeners
        // on one port are still refused.
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        report_start_failure(r, net_text::no_bind);
        return false;
    }
    if (r.settings.udp) {
        r.w.enable(idc::net_send, true);
        r.status(net_text::waiting_for_data);
        return true;
    }
    if (listen(fd, listen_backlog) != 0) {
        report_start_failure(r, net_text::no_listen);
        return false;
    }
    r.status(net_text::waiting_for_client);
    return true;
}

bool start_client(Run& r, int fd)
{
    sockaddr_in peer = ipv4_address(r.settings.address, r.settings.port);
    r.session.set_peer(peer);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        report_start_failure(r, net_text::no_connect);
        return false;
    }
    r.w.enable(idc::net_send, true);
    r.status(net_text::connected);
    return true;
}

bool start_up(Run& r)
{
    // A listening socket that does not block: a connection that goes away
    // between the wait and the accept must not hold the loop. Senders
    // never send on it; the clients it accepts block as usual.
    int type = r.settings.udp ? SOCK_DGRAM : SOCK_STREAM;
    if (tcp_server(r.settings)) type |= SOCK_NONBLOCK;
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        report_start_failure(r, net_text::no_socket);
        return false;
    }
    r.session.tcpip_sockfd = fd;
    return r.settings.server ? start_server(r, fd) : start_client(r, fd);
}

// Waits up to timeout for data: whether the main socket and the served
// client are readable; 1 when one is, 0 when none is, -1 when the wait
// failed. poll rather than select: a select set holds descriptors below
// 1024 only.
int wait_readable(NetSession& s, std::chrono::milliseconds timeout, bool& main_ready, bool& client_ready)
{
    pollfd p[2] = {{s.tcpip_sockfd, POLLIN, 0}, {s.tcpip_clientfd, POLLIN, 0}};
    nfds_t count = p[1].fd == -1 ? 1 : 2;
    int rc = poll(p, count, static_cast<int>(timeout.count()));
    if (rc <= 0) return rc < 0 ? -1 : 0;
    constexpr short readable = POLLIN | POLLHUP | POLLERR;
    main_ready = (p[0].revents & readable) != 0;
    client_ready = count == 2 && (p[1].revents & readable) != 0;
    return 1;
}

// Reads do not block: a datagram that the system drops after the wait has
// reported it (a bad checksum) leaves nothing to read, and that is no
// failure to report.
bool nothing_after_all(ssize_t n)
{
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

// One read from the served client. False when the pass made no progress.
bool receive_from_client(Run& r, Pending& pending, unsigned char* buffer)
{
    ssize_t n = recv(r.session.tcpip_clientfd, buffer, client_chunk, MSG_DONTWAIT);
    if (nothing_after_all(n)) return false;
    if (n > 0) {
        take_received(r, pending, buffer, n);
        return true;
    }
    show_pending(r, pending);
    if (n == 0) {
        r.session.close_socket(r.session.tcpip_clientfd);
        r.w.enable(idc::net_send, false);
        r.status(net_text::client_closed);
        return true;
    }
    r.keep_status(net_text::client_read_failed);
    return false;
}

// A TCP server takes the next client; while one is served, the new one is
// refused and closed at once. False when accepting failed.
bool accept_client(Run& r, Pending& pending)
{
    sockaddr_in from{};
    socklen_t length = sizeof from;
    int fd = accept4(r.session.tcpip_sockfd, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
    if (fd < 0) return false;
    show_pending(r, pending);
    r.session.set_peer(from);
    if (r.session.tcpip_clientfd != -1) {
        set_peer_status(r, from, net_text::client_refused);
        close(fd);
        return true;
    }
    r.session.tcpip_clientfd = fd;
    r.w.enable(idc::net_send, true);
    set_peer_status(r, from, net_text::client_connected);
    if (r.settings.send_on_accept) start_com_tcptx_thread(&r.w, r.handle, r.settings.on_accept);
    return true;
}

bool same_peer(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// One read from the main socket of a UDP peer or a TCP client. False when
// the pass made no progress: a stream at its end or a failed read.
bool receive_from_main(Run& r, Pending& pending, unsigned char* buffer)
{
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n = recvfrom(r.session.tcpip_sockfd, buffer, max_receive_chunk, MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &length);
    if (nothing_after_all(n)) return false;
    // A connected stream reports no sender: the server's address stays.
    if (n >= 0 && length >= sizeof from && from.sin_family == AF_INET) r.session.set_peer(from);
    const sockaddr_in peer = r.session.peer();
    // Each sender's data is shown with its own status line.
    if (n <= 0 || (pending.peer_due && !same_peer(peer, pending.peer))) show_pending(r, pending);
    if (n > 0) {
        take_received(r, pending, buffer, n);
        pending.peer_due = true;
        pending.peer = peer;
        return true;
    }
    if (n == 0) {
        r.keep_status(net_text::empty_read);
        return r.settings.udp;  // an empty datagram is one; a stream at its end stays there
    }
    r.keep_status(net_text::read_failed);
    return false;
}

// The wait of one pass: a whole pass, or until what waits is due.
std::chrono::milliseconds wait_time(const Pending& pending, clock::time_point now)
{
    if (pending.batch.empty()) return pass_period;
    const auto until_due = std::chrono::ceil<std::chrono::milliseconds>(pending.batch.due() - now);
    return std::clamp(until_due, std::chrono::milliseconds(0), pass_period);
}

void receive_loop(Run& r)
{
    unsigned char buffer[receive_buffer_size];
    Pending pending;
    while (r.session.tcpiprun) {
        clock::time_point pass_start = clock::now();
        bool main_ready = false, client_ready = false;
        const int ready = wait_readable(r.session, wait_time(pending, pass_start), main_ready, client_ready);
        bool stalled = ready < 0 || (ready > 0 && !main_ready && !client_ready);
        if (ready > 0) {
            if (client_ready && !receive_from_client(r, pending, buffer)) stalled = true;
            if (main_ready && !(tcp_server(r.settings) ? accept_client(r, pending)
                                                       : receive_from_main(r, pending, buffer)))
                stalled = true;
        }
        if (!pending.batch.empty() && clock::now() >= pending.batch.due()) show_pending(r, pending);
        // A socket that reports readiness but gives nothing (a closed
        // stream, an error) would be found ready again at once: keep to the
        // pass period instead of spinning.
        if (stalled) {
            show_pending(r, pending);
            std::this_thread::sleep_until(pass_start + pass_period);
        }
    }
    show_pending(r, pending);
}

// started: the set-up succeeded; a failed one leaves its reason on the
// status line instead of the closing text.
void clean_up(Run& r, bool started)
{
    r.session.close_socket(r.session.tcpip_sockfd);
    r.session.close_socket(r.session.tcpip_clientfd);
    r.session.tcpip_rxlen = 0;
    r.session.tcpip_txlen = 0;
    for (int id : cleanup_enabled) r.w.enable(id, true);
    if (started) r.status(net_text::closed);
}
}  // namespace

void com_tcprx_thread(Window* window, std::shared_ptr<NetSession> session, ReceiverSettings settings)
{
    Run r{*window, *session, session, settings};
    for (int id : starting_disabled) r.w.enable(id, false);
    const bool started = start_up(r);
    if (started) {
        r.w.enable(idc::net_disconnect, true);
        receive_loop(r);
    }
    clean_up(r, started);
}
