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
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "core/control_ids.h"
#include "core/state.h"
#include "net/connection.h"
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
constexpr int field_text_size = 256;

// Buttons disabled while the receiver starts.
constexpr int starting_disabled[] = {idc::net_connect, idc::net_disconnect, idc::net_send, idc::net_server,
                                     idc::net_udp};
// Buttons enabled again by the clean-up.
constexpr int cleanup_enabled[] = {idc::net_connect, idc::net_server, idc::net_udp};

struct Mode {
    bool server;
    bool udp;
};

bool ticked(Window& w, int id)
{
    return w.check_state(id) == BST_CHECKED;
}

void set_status(Window& w, std::string_view text)
{
    w.set_text(idc::net_status, text);
}

// A failed step of the start-up: its text and the system's reason, which
// stay on the status line until the next action (the clean-up keeps them).
void report_start_failure(Window& w, const char* text)
{
    const int error = errno;
    char status[192];
    std::snprintf(status, sizeof status, "%s(%s)", text, std::strerror(error));
    set_status(w, status);
}

// For a state that every pass finds again (a closed stream, a failing
// socket): the status is set once, not once per pass.
void keep_status(Window& w, std::string_view text)
{
    if (w.text(idc::net_status) != text) set_status(w, text);
}

// before + "a.b.c.d : port" + after.
void set_peer_status(Window& w, const sockaddr_in& peer, const char* before, const char* after)
{
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    char text[128];
    std::snprintf(text, sizeof text, "%s%s : %hu%s", before, address, ntohs(peer.sin_port), after);
    set_status(w, text);
}

// Received chunks wait here to be shown together (net/receive_view.h),
// with the status line of the main socket's sender.
struct Pending {
    ReceiveBatch batch;
    bool peer_due = false;  // "接收到客户端 … 的数据！" for peer
    sockaddr_in peer{};
};

// Shows what waits, in the order of a chunk's display: the counter, the
// sender, the bytes. The counter always shows the exact total.
void show_pending(Window& w, Pending& p)
{
    if (p.batch.empty()) return;
    show_count(w, idc::net_rx_count, tcpip_rxlen.load());
    if (p.peer_due) set_peer_status(w, p.peer, "接收到客户端 ", " 的数据！");
    p.peer_due = false;
    p.batch.show(w);
}

void take_received(Pending& p, const unsigned char* buffer, ssize_t n)
{
    tcpip_rxlen += static_cast<unsigned>(n);
    p.batch.take(buffer, static_cast<int>(n));
}

// The port field's low 16 bits, so a number above 65535 wraps.
std::uint16_t port_field(Window& w)
{
    return static_cast<std::uint16_t>(number_field(w, idc::net_port));
}

sockaddr_in ipv4_address(in_addr_t address, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(port);
    return a;
}

// The address field as dotted IPv4 text; text that is none gives the
// all-ones address, to which a connect fails.
in_addr_t address_field(Window& w)
{
    char text[field_text_size] = {};
    w.get_text(idc::net_address, text, sizeof text);
    return inet_addr(text);
}

bool start_server(Window& w, Mode mode, int fd)
{
    sockaddr_in local = ipv4_address(htonl(INADDR_ANY), port_field(w));
    set_tcpip_peer(local);
    if (!mode.udp) {
        // A port whose last connection waits out its TIME_WAIT can be bound
        // again at once, as a restarted test server expects; two listeners
        // on one port are still refused.
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        report_start_failure(w, "绑定端口失败！");
        return false;
    }
    if (mode.udp) {
        w.enable(idc::net_send, true);
        set_status(w, "等待接收数据！");
        return true;
    }
    if (listen(fd, listen_backlog) != 0) {
        report_start_failure(w, "设置监听失败！");
        return false;
    }
    set_status(w, "等待连接！");
    return true;
}

bool start_client(Window& w, int fd)
{
    sockaddr_in peer = ipv4_address(address_field(w), port_field(w));
    set_tcpip_peer(peer);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        report_start_failure(w, "连接失败！");
        return false;
    }
    w.enable(idc::net_send, true);
    set_status(w, "已经连接！");
    return true;
}

bool start_up(Window& w, Mode mode)
{
    // A listening socket that does not block: a connection that goes away
    // between the wait and the accept must not hold the loop. Senders
    // never send on it; the clients it accepts block as usual.
    int type = mode.udp ? SOCK_DGRAM : SOCK_STREAM;
    if (mode.server && !mode.udp) type |= SOCK_NONBLOCK;
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        report_start_failure(w, "创建socket失败！");
        return false;
    }
    tcpip_sockfd = fd;
    return mode.server ? start_server(w, mode, fd) : start_client(w, fd);
}

// Waits up to timeout for data: whether the main socket and the served
// client are readable; 1 when one is, 0 when none is, -1 when the wait
// failed. poll rather than select: a select set holds descriptors below
// 1024 only.
int wait_readable(std::chrono::milliseconds timeout, bool& main_ready, bool& client_ready)
{
    pollfd p[2] = {{tcpip_sockfd, POLLIN, 0}, {tcpip_clientfd, POLLIN, 0}};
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
bool receive_from_client(Window& w, Pending& pending, unsigned char* buffer)
{
    ssize_t n = recv(tcpip_clientfd, buffer, client_chunk, MSG_DONTWAIT);
    if (nothing_after_all(n)) return false;
    if (n > 0) {
        take_received(pending, buffer, n);
        return true;
    }
    show_pending(w, pending);
    if (n == 0) {
        close_tcpip_socket(tcpip_clientfd);
        w.enable(idc::net_send, false);
        set_status(w, "TCP客户端连接已经关闭!");
        return true;
    }
    keep_status(w, "从TCP客户端接收数据失败!");
    return false;
}

// A TCP server takes the next client; while one is served, the new one is
// refused and closed at once. False when accepting failed.
bool accept_client(Window& w, Pending& pending)
{
    sockaddr_in from{};
    socklen_t length = sizeof from;
    int fd = accept4(tcpip_sockfd, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
    if (fd < 0) return false;
    show_pending(w, pending);
    set_tcpip_peer(from);
    if (tcpip_clientfd != -1) {
        set_peer_status(w, from, "阻止了客户端 ", " 的连接！");
        close(fd);
        return true;
    }
    tcpip_clientfd = fd;
    w.enable(idc::net_send, true);
    set_peer_status(w, from, "客户端 ", " 已经连接！");
    if (ticked(w, idc::net_send_on_accept)) start_com_tcptx_thread(&w);
    return true;
}

// One read from the main socket of a UDP peer or a TCP client. False when
// the pass made no progress: a stream at its end or a failed read.
bool same_peer(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

bool receive_from_main(Window& w, Mode mode, Pending& pending, unsigned char* buffer)
{
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t n = recvfrom(tcpip_sockfd, buffer, max_receive_chunk, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                         &length);
    if (nothing_after_all(n)) return false;
    // A connected stream reports no sender: the server's address stays.
    if (n >= 0 && length >= sizeof from && from.sin_family == AF_INET) set_tcpip_peer(from);
    const sockaddr_in peer = tcpip_peer();
    // Each sender's data is shown with its own status line.
    if (n <= 0 || (pending.peer_due && !same_peer(peer, pending.peer))) show_pending(w, pending);
    if (n > 0) {
        take_received(pending, buffer, n);
        pending.peer_due = true;
        pending.peer = peer;
        return true;
    }
    if (n == 0) {
        keep_status(w, "UDP接收到0字节数据!");
        return mode.udp;  // an empty datagram is one; a stream at its end stays there
    }
    keep_status(w, "UDP接收数据失败!");
    return false;
}

// The wait of one pass: a whole pass, or until what waits is due.
std::chrono::milliseconds wait_time(const Pending& pending, clock::time_point now)
{
    if (pending.batch.empty()) return pass_period;
    const auto until_due = std::chrono::ceil<std::chrono::milliseconds>(pending.batch.due() - now);
    return std::clamp(until_due, std::chrono::milliseconds(0), pass_period);
}

void receive_loop(Window& w, Mode mode)
{
    unsigned char buffer[receive_buffer_size];
    Pending pending;
    while (tcpiprun) {
        clock::time_point pass_start = clock::now();
        bool main_ready = false, client_ready = false;
        const int ready = wait_readable(wait_time(pending, pass_start), main_ready, client_ready);
        bool stalled = ready < 0 || (ready > 0 && !main_ready && !client_ready);
        if (ready > 0) {
            if (client_ready && !receive_from_client(w, pending, buffer)) stalled = true;
            if (main_ready && !(mode.server && !mode.udp ? accept_client(w, pending)
                                                          : receive_from_main(w, mode, pending, buffer)))
                stalled = true;
        }
        if (!pending.batch.empty() && clock::now() >= pending.batch.due()) show_pending(w, pending);
        // A socket that reports readiness but gives nothing (a closed
        // stream, an error) would be found ready again at once: keep to the
        // pass period instead of spinning.
        if (stalled) {
            show_pending(w, pending);
            std::this_thread::sleep_until(pass_start + pass_period);
        }
    }
    show_pending(w, pending);
}

// started: the set-up succeeded; a failed one leaves its reason on the
// status line instead of the closing text.
void clean_up(Window& w, bool started)
{
    close_tcpip_socket(tcpip_sockfd);
    close_tcpip_socket(tcpip_clientfd);
    tcpip_rxlen = 0;
    tcpip_txlen = 0;
    for (int id : cleanup_enabled) w.enable(id, true);
    if (started) set_status(w, "已经关闭连接！");
}
}  // namespace

void com_tcprx_thread(Window* window)
{
    Window& w = *window;
    tcpiprun = 1;
    for (int id : starting_disabled) w.enable(id, false);
    Mode mode{ticked(w, idc::net_server), ticked(w, idc::net_udp)};
    const bool started = start_up(w, mode);
    if (started) {
        w.enable(idc::net_disconnect, true);
        receive_loop(w, mode);
    }
    clean_up(w, started);
}
