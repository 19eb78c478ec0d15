// The network receiver end to end on loopback, against socat as TCP server,
// TCP client and UDP peer: the four modes, the one served client, the
// display, the start-up failures, and the faults of a closed stream, a
// connection storm and a flood.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "serial/hex_view.h"
#include "tests/net/net_fixture.h"
#include "tests/support/hex_view_lines.h"
#include "tests/support/loopback_port.h"

namespace {
using namespace std::chrono_literals;

// A SocatPeer can be neither copied nor moved, so it is handed out by pointer; a test can then
// also declare the peer first and start it later. No data address is given, so the peer uses its
// own pipe and output file.
std::unique_ptr<SocatPeer> make_peer(const TempDir& dir, const std::string& name, const std::string& address)
{
    return std::make_unique<SocatPeer>(dir, name, address);
}

// Has the signature of ModeCase::peer_address, as udp_to has, so that the mode table can name it
// directly.
std::string tcp_to(int port)
{
    return "TCP:127.0.0.1:" + std::to_string(port);
}

std::string udp_to(int port)
{
    return "UDP:127.0.0.1:" + std::to_string(port);
}

// Polls, because the receiver sets its texts on another thread. A text that is soon replaced can
// be missed between two polls; for passing status texts use saw_status, which searches the
// history.
bool wait_text(Window& w, int id, const std::string& text)
{
    return wait_until([&] { return w.text(id) == text; });
}

// Compares everything the peer has received since it started, not the latest chunk. A test with
// several replies must pass them joined together.
bool wait_received(SocatPeer& peer, const std::string& bytes)
{
    return wait_until([&] { return peer.received() == bytes; });
}

// The buttons as the clean-up leaves them.
void expect_idle_buttons(PanelWindow& w)
{
    EXPECT_TRUE(w.is_enabled(idc::net_connect));
    EXPECT_TRUE(w.is_enabled(idc::net_server));
    EXPECT_TRUE(w.is_enabled(idc::net_udp));
    // The clean-up must also have given up both sockets, the main one and the served client's; -1
    // stands for no socket.
    EXPECT_EQ(session(w).tcpip_sockfd, -1);
    EXPECT_EQ(session(w).tcpip_clientfd, -1);
}

// One row for each combination of server or client and TCP or UDP. The flags hold what differs
// between them, so that one test body can run all four.
struct ModeCase {
    const char* name;
    PanelMode mode;
    const char* ready_text;
    // False for the TCP server alone: until a client has been accepted there is nobody to send to.
    bool send_enabled_when_ready;
    bool peer_listens;                      // the peer starts first, the panel connects to it
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing. Peers that listen are given 0 and ignore it.
    std::string (*peer_address)(int port);  // port: the panel's, when the panel listens
    bool peer_speaks_second;                // a UDP server learns its client from the first datagram
    bool data_sets_status;                  // data from a served TCP client leaves the status alone
};

// Runs one session per mode: start, check the buttons, exchange "ping" and "pong", stop, check
// what the clean-up left. The side that listens has to start first, since the other needs its
// port, and the branches on peer_listens keep that order.
TEST(NetReceiver, EachModeStartsReceivesRepliesAndCleansUp)
{
    const ModeCase cases[] = {
        {"TCP client", {false, false}, "已经连接！", true, true,
         [](int) { return std::string("TCP-LISTEN:0,reuseaddr"); }, false, true},
        {"UDP client", {false, true}, "已经连接！", true, true,
         [](int) { return std::string("UDP-LISTEN:0"); }, true, true},
        {"UDP server", {true, true}, "等待接收数据！", true, false, udp_to, false, true},
        {"TCP server", {true, false}, "等待连接！", false, false, tcp_to, false, false},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PanelWindow& w = new_panel_window();
        std::unique_ptr<SocatPeer> peer;
        int peer_port = 0;
        if (c.peer_listens) {
            // The peer listens on port 0, so the kernel picks a free port and the test reads it
            // from socat's log. A fixed number could collide with another program.
            peer = make_peer(dir, "peer", c.peer_address(0));
            peer_port = peer->listening_port();
            ASSERT_NE(peer_port, 0);
            set_mode(w, c.mode, "127.0.0.1", std::to_string(peer_port));
            ASSERT_TRUE(start_receiver(w));
        } else {
            // A server needs no address, and port 0 again means any free one; panel_port finds out
            // which it became.
            set_mode(w, c.mode, "", "0");
            ASSERT_TRUE(start_receiver(w));
        }
        EXPECT_EQ(w.text(idc::net_status), c.ready_text);
        EXPECT_EQ(w.is_enabled(idc::net_send), c.send_enabled_when_ready);
        EXPECT_FALSE(w.is_enabled(idc::net_connect));
        EXPECT_FALSE(w.is_enabled(idc::net_server));
        EXPECT_FALSE(w.is_enabled(idc::net_udp));
        if (!c.peer_listens) {
            // Possible only now, after the start: before it the panel's socket has no port to
            // connect to.
            peer = make_peer(dir, "peer", c.peer_address(panel_port(w)));
            peer_port = peer->local_port();
            ASSERT_NE(peer_port, 0);
        }
        if (!c.mode.udp && c.mode.server) {
            // Looked up in the history, so it counts even if another text has followed. The send
            // button is then read without a wait, which means the receiver has to enable it before
            // it shows this text.
            ASSERT_TRUE(wait_until([&] { return w.saw_status(peer_text("客户端 ", peer_port, " 已经连接！")); }));
            EXPECT_TRUE(w.is_enabled(idc::net_send));
        }

        // The window is new in each round, so the sent count is exactly the 4 bytes of "pong". The
        // peer's file and the counter are both waited for, as the sending need not be over when
        // press returns.
        auto reply = [&] {
            w.set_text(idc::net_tx_view, "pong");
            press(w, idc::net_send);
            EXPECT_TRUE(wait_received(*peer, "pong"));
            EXPECT_TRUE(wait_text(w, idc::net_tx_count, "4"));
        };
        // For the UDP client the panel has to send first: socat's UDP-LISTEN knows no address to
        // send "ping" to until a datagram has reached it. In the other modes the reply follows the
        // data, which for the UDP server is what tells the panel its client.
        if (c.peer_speaks_second) reply();
        ASSERT_TRUE(peer->send("ping"));
        EXPECT_TRUE(wait_text(w, idc::net_rx_view, "ping"));
        EXPECT_TRUE(wait_text(w, idc::net_rx_count, "4"));
        // Checked both ways: three modes must name the sender, the TCP server must not. It comes
        // after the waits for the view and the counter, so the data has been handled by then.
        EXPECT_EQ(w.saw_status(peer_text("接收到客户端 ", peer_port, " 的数据！")), c.data_sets_status);
        if (!c.peer_speaks_second) reply();

        ASSERT_TRUE(stop_receiver(w));
        EXPECT_EQ(w.text(idc::net_status), closed_text);
        expect_idle_buttons(w);
        // The clean-up leaves these two as they were.
        EXPECT_TRUE(w.is_enabled(idc::net_disconnect));
        EXPECT_TRUE(w.is_enabled(idc::net_send));
        // The counters in the session are back at zero while the window still shows "4"; a change
        // that makes the two agree fails here.
        EXPECT_EQ(session(w).tcpip_rxlen, 0u);
        EXPECT_EQ(session(w).tcpip_txlen, 0u);
        EXPECT_EQ(w.text(idc::net_rx_count), "4") << "the clean-up does not show the reset counters";
    }
}

// Three clients in turn: the first is served, the second is turned away while the first is there,
// the third is served once the first has closed. The listening socket has to outlive all of them.
TEST(NetReceiver, TcpServerServesOneClientRefusesASecondAndServesTheNextAfterAClose)
{
    TempDir dir;
    PanelWindow& w = new_panel_window();
    set_mode(w, {true, false}, "", "0");
    ASSERT_TRUE(start_receiver(w));
    const int port = panel_port(w);

    auto first = make_peer(dir, "first", tcp_to(port));
    // The status texts name a client by its port, so the peer's own port tells the three apart.
    const int first_port = first->local_port();
    ASSERT_TRUE(wait_until([&] { return w.saw_status(peer_text("客户端 ", first_port, " 已经连接！")); }));
    ASSERT_TRUE(first->send("one,"));
    ASSERT_TRUE(wait_text(w, idc::net_rx_view, "one,"));

    auto second = make_peer(dir, "second", tcp_to(port));
    const int second_port = second->local_port();
    ASSERT_TRUE(wait_until([&] { return w.saw_status(peer_text("阻止了客户端 ", second_port, " 的连接！")); }));
    // Closed at once: socat sees the end of its connection and ends.
    EXPECT_NE(second->wait(std::chrono::milliseconds(default_wait_bound)), -1);

    // The refusal must leave the served connection untouched: "one," and "two" make 4 + 3 = 7
    // bytes in one unbroken text.
    ASSERT_TRUE(first->send("two"));
    EXPECT_TRUE(wait_text(w, idc::net_rx_view, "one,two"));
    EXPECT_TRUE(wait_text(w, idc::net_rx_count, "7"));
    EXPECT_TRUE(w.is_enabled(idc::net_send));

    // Ends the first client's sending side, which the receiver reads as the end of the stream.
    // That must free the place for the next client and disable sending until one comes.
    first->close_input();
    ASSERT_TRUE(wait_until([&] { return w.saw_status("TCP客户端连接已经关闭!"); }));
    EXPECT_FALSE(w.is_enabled(idc::net_send));

    auto third = make_peer(dir, "third", tcp_to(port));
    const int third_port = third->local_port();
    ASSERT_TRUE(wait_until([&] { return w.saw_status(peer_text("客户端 ", third_port, " 已经连接！")); }));
    EXPECT_TRUE(w.is_enabled(idc::net_send));
    ASSERT_TRUE(third->send(",three"));
    // The view goes on across clients: a new connection does not clear what the earlier one sent.
    EXPECT_TRUE(wait_text(w, idc::net_rx_view, "one,two,three"));
    ASSERT_TRUE(stop_receiver(w));
    expect_idle_buttons(w);
}

TEST(NetReceiver, UdpServerNamesEachSenderAndRepliesToTheLast)
{
    TempDir dir;
    PanelWindow& w = new_panel_window();
    set_mode(w, {true, true}, "", "0");
    ASSERT_TRUE(start_receiver(w));
    auto a = make_peer(dir, "a", udp_to(panel_port(w)));
    auto b = make_peer(dir, "b", udp_to(panel_port(w)));
    const int a_port = a->local_port(), b_port = b->local_port();

    // The wait after each send fixes the order of arrival. Sent back to back by two processes, the
    // datagrams could arrive either way round, and both the joined text and the address of the
    // last sender would be left to chance.
    ASSERT_TRUE(a->send("from a;"));
    ASSERT_TRUE(wait_until([&] { return w.saw_status(peer_text("接收到客户端 ", a_port, " 的数据！")); }));
    ASSERT_TRUE(b->send("from b;"));
    ASSERT_TRUE(wait_until([&] { return w.saw_status(peer_text("接收到客户端 ", b_port, " 的数据！")); }));
    EXPECT_EQ(w.text(idc::net_rx_view), "from a;from b;");

    w.set_text(idc::net_tx_view, "reply");
    press(w, idc::net_send);
    EXPECT_TRUE(wait_received(*b, "reply"));
    // Read after b has its reply, so the one datagram sent is known to have gone to b and not to
    // a.
    EXPECT_EQ(a->received(), "");
    ASSERT_TRUE(stop_receiver(w));
}

// Built byte by byte, not from a C string, so that a zero byte is kept: bytes_from(0, 33) gives
// 0x00 to 0x20.
std::string bytes_from(int first, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>(first + i);
    return s;
}

TEST(NetReceiver, ShowsEachDatagramAsHexOrAsTextUpToItsFirstZeroByte)
{
    // 4092 letters without a zero byte. A cycle of 26 does not line up with the 32 bytes of a hex
    // line, so neighbouring lines differ and a line lost or swapped would show.
    std::string pattern;
    for (int i = 0; i < 4092; ++i) pattern += static_cast<char>('A' + i % 26);
    // Written out here and not made by hex_view_lines, so that one case does not rest on the
    // helper. A full line has 95 characters of hex, two spaces and 32 of text. The second line has
    // "20" and 96 spaces: 93 fill the hex column, two are the gap and the last is the byte 0x20
    // itself.
    const std::string lines_33 =
        "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F  "
        "................................\n"
        "20" + std::string(3 * 31 + 1, ' ') + "  \n";
    // Datagrams with a zero byte inside are given with their length; without it the string would
    // end at that byte and the case would send less than it says.
    struct Case {
        const char* name;
        bool hex;
        std::string datagram;
        std::string shown;
    } cases[] = {
        {"33 bytes 0x00 to 0x20 as hex", true, bytes_from(0, 33), lines_33},
        {"32 bytes: one full line", true, bytes_from(0x40, 32), hex_view_lines(bytes_from(0x40, 32))},
        {"the largest chunk as hex", true, pattern, hex_view_lines(pattern)},
        {"text up to a zero byte", false, std::string("ab\0cd", 5), "ab"},
        {"text that starts with a zero byte", false, std::string("\0xyz", 4), ""},
        {"UTF-8 text", false, "你好", "你好"},
    };
    // One receiver serves all cases, so the test also shows that the hex box takes effect while a
    // session runs.
    TempDir dir;
    PanelWindow& w = new_panel_window();
    set_mode(w, {true, true}, "", "0");
    ASSERT_TRUE(start_receiver(w));
    auto peer = make_peer(dir, "peer", udp_to(panel_port(w)));
    ASSERT_NE(peer->local_port(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Area and counter are emptied before each datagram, so that both waits below see this
        // case alone and not a sum with the ones before.
        press(w, idc::net_clear_rx);
        press(w, idc::net_reset_counters);
        w.set_check(idc::net_hex_rx, c.hex ? BST_CHECKED : 0);
        // One write of at most 4092 bytes, which a Linux pipe takes whole (its atomic limit is
        // 4096), so the datagram is not split on its way to socat.
        ASSERT_TRUE(peer->send(c.datagram));
        // The counter counts the whole datagram, whatever is shown of it.
        ASSERT_TRUE(wait_text(w, idc::net_rx_count, std::to_string(c.datagram.size())));
        // The count is shown before the chunk: wait for the area too.
        EXPECT_TRUE(wait_text(w, idc::net_rx_view, c.shown)) << w.text(idc::net_rx_view);
    }
    ASSERT_TRUE(stop_receiver(w));
}

// A full hex line takes 95 + 2 + 32 + 1 = 130 characters, so a chunk of 4000 bytes makes 125 lines
// or 16250 characters. A hundred of them would come to more than 1.6 million if the head of the
// area were not deleted.
TEST(NetReceiver, HexAreaStaysBoundedWhileChunksArrive)
{
    TempDir dir;
    PanelWindow& w = new_panel_window();
    w.set_check(idc::net_hex_rx, BST_CHECKED);
    set_mode(w, {true, true}, "", "0");
    ASSERT_TRUE(start_receiver(w));
    auto peer = make_peer(dir, "peer", udp_to(panel_port(w)));
    ASSERT_NE(peer->local_port(), 0);
    const std::string chunk(4000, 'h');
    // The text one chunk of the largest size can add; 4092 is used, not the 4000 sent here, so the
    // limit does not depend on this test's chunk.
    const int longest_hex = static_cast<int>(hex_view_size(4092)) - 1;
    for (int i = 1; i <= 100; ++i) {
        ASSERT_TRUE(peer->send(chunk));
        // Waiting for the total after each send keeps test and receiver in step: no datagram is
        // lost to a full socket buffer, and the length is looked at after every chunk.
        ASSERT_TRUE(wait_text(w, idc::net_rx_count, std::to_string(i * 4000)));
        // The area may exceed 20479 characters by the chunk appended last, but not by more,
        // however many have come.
        ASSERT_LE(w.text_length(idc::net_rx_view), 20479 + longest_hex) << "after chunk " << i;
    }
    ASSERT_TRUE(stop_receiver(w));
}

TEST(NetReceiver, PanelButtonsClearTheAreasAndResetTheCountersWhileRunning)
{
    TempDir dir;
    PanelWindow& w = new_panel_window();
    set_mode(w, {true, true}, "", "0");
    ASSERT_TRUE(start_receiver(w));
    auto peer = make_peer(dir, "peer", udp_to(panel_port(w)));
    ASSERT_NE(peer->local_port(), 0);
    ASSERT_TRUE(peer->send("abc"));
    ASSERT_TRUE(wait_text(w, idc::net_rx_count, "3"));
    w.set_text(idc::net_tx_view, "xy");
    press(w, idc::net_send);
    ASSERT_TRUE(wait_text(w, idc::net_tx_count, "2"));

    press(w, idc::net_reset_counters);
    // Read without a wait: the button does its work on the calling thread before press returns.
    EXPECT_EQ(w.text(idc::net_rx_count), "0");
    EXPECT_EQ(w.text(idc::net_tx_count), "0");
    ASSERT_TRUE(peer->send("de"));
    // "de" must show 2. A total of 5 would mean that only the shown number was reset and the
    // session had gone on counting from "abc".
    EXPECT_TRUE(wait_text(w, idc::net_rx_count, "2"));

    press(w, idc::net_clear_rx);
    EXPECT_EQ(w.text(idc::net_rx_view), "");
    press(w, idc::net_clear_tx);
    EXPECT_EQ(w.text(idc::net_tx_view), "");
    ASSERT_TRUE(stop_receiver(w));
}

// Each case has to end in the clean-up with a single status text, the failure and the system's
// reason in brackets. The closing text that ends a normal session must stay away, or the user
// would not learn why nothing was connected.
TEST(NetReceiver, AFailedStartUpKeepsItsReasonOnTheStatusLineWithDisconnectAndSendStillDisabled)
{
    TempDir dir;
    // Both listeners live to the end of the test and so keep their ports taken for the two cases
    // that must fail to bind.
    auto tcp_listener = make_peer(dir, "tcp", "TCP-LISTEN:0,reuseaddr");
    auto udp_listener = make_peer(dir, "udp", "UDP-LISTEN:0");
    const std::string tcp_busy = std::to_string(tcp_listener->listening_port());
    const std::string udp_busy = std::to_string(udp_listener->listening_port());
    // The empty port field of a client is expected to fail like a port where nothing listens; for
    // a server the same field is valid, as the next test shows.
    struct Case {
        const char* name;
        PanelMode mode;
        std::string address;
        std::string port;
        const char* failure;
        const char* reason;  // the system's, nullptr where it depends on the routes
    } cases[] = {
        {"TCP client, nothing listens", {false, false}, "127.0.0.1", std::to_string(unused_loopback_port(SOCK_STREAM)), "连接失败！", "Connection refused"},
        {"TCP client, empty port field", {false, false}, "127.0.0.1", "", "连接失败！", "Connection refused"},
        {"TCP client, no IPv4 address", {false, false}, "localhost", "80", "连接失败！", nullptr},
        {"UDP client, no IPv4 address", {false, true}, "no address", "80", "连接失败！", nullptr},
        {"TCP server, port in use", {true, false}, "", tcp_busy, "绑定端口失败！", "Address already in use"},
        {"UDP server, port in use", {true, true}, "", udp_busy, "绑定端口失败！", "Address already in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case: the count of status texts and the two disabled buttons mean
        // something only from the start-up state.
        PanelWindow& w = new_panel_window();
        set_mode(w, c.mode, c.address, c.port);
        ASSERT_FALSE(start_receiver(w));
        std::vector<std::string> statuses = w.statuses();
        ASSERT_EQ(statuses.size(), 1u) << "the closing text must not hide the failure";
        // Where no reason is given, the start of the text and its closing bracket are compared,
        // which still proves that some reason was added.
        if (c.reason)
            EXPECT_EQ(statuses[0], std::string(c.failure) + "(" + c.reason + ")");
        else
            EXPECT_EQ(statuses[0].rfind(std::string(c.failure) + "(", 0), 0u) << statuses[0];
        EXPECT_EQ(statuses[0].back(), ')') << statuses[0];
        // new_panel_window disabled both, and a start that fails must not have enabled them even
        // for a moment that it then forgets to undo.
        EXPECT_FALSE(w.is_enabled(idc::net_disconnect));
        EXPECT_FALSE(w.is_enabled(idc::net_send));
        expect_idle_buttons(w);
    }
}

TEST(NetReceiver, PortFieldTakesTheLow16BitsAndAnEmptyServerPortIsAnyFreeOne)
{
    TempDir dir;
    auto server = make_peer(dir, "server", "TCP-LISTEN:0,reuseaddr");
    const int port = server->listening_port();
    ASSERT_NE(port, 0);
    PanelWindow& client = new_panel_window();
    // Adding 65536 leaves the low 16 bits as they are: 40000 becomes 105536, which cut to 16 bits
    // is 40000 again. The panel must therefore reach the same listener.
    set_mode(client, {false, false}, "127.0.0.1", std::to_string(port + 65536));
    ASSERT_TRUE(start_receiver(client));
    EXPECT_EQ(client.text(idc::net_status), "已经连接！");
    ASSERT_TRUE(stop_receiver(client));

    PanelWindow& listener = new_panel_window();
    set_mode(listener, {true, false}, "", "");
    ASSERT_TRUE(start_receiver(listener));
    // The port is asked of the socket itself, so a number other than 0 shows that the kernel has
    // assigned one.
    EXPECT_NE(panel_port(listener), 0);
    ASSERT_TRUE(stop_receiver(listener));
}

// A TCP client whose server has closed finds its socket readable at its end
// on every pass. It shows the text once and keeps to the pass period: over
// two seconds a spinning receiver would make tens of thousands of window
// calls, one that waits a few dozen at most.
TEST(NetReceiver, ClosedServerStreamNeitherSpinsNorRepeatsItsStatus)
{
    TempDir dir;
    auto server = make_peer(dir, "server", "TCP-LISTEN:0,reuseaddr");
    PanelWindow& w = new_panel_window();
    set_mode(w, {false, false}, "127.0.0.1", std::to_string(server->listening_port()));
    ASSERT_TRUE(start_receiver(w));
    // Data goes through first, so that the silence measured later is that of a closed stream and
    // not of one that never worked.
    ASSERT_TRUE(server->send("last words"));
    ASSERT_TRUE(wait_text(w, idc::net_rx_view, "last words"));
    server->close_input();
    // The same text as for an empty datagram is expected at the end of a TCP client's stream,
    // although it names UDP.
    ASSERT_TRUE(wait_until([&] { return w.saw_status("UDP接收到0字节数据!"); }));

    // Taken after the text has appeared, so the calls of the start and of the first empty read are
    // left out. Reading the counter or the history is itself no window call.
    const long calls_before = w.calls();
    std::this_thread::sleep_for(2s);  // the span counted over, not a synchronisation
    const long calls = w.calls() - calls_before;
    // At 300 ms a pass, 2 s hold about 7 passes, so 60 leaves room for some eight calls in each.
    EXPECT_LT(calls, 60) << "window calls in 2 s";
    EXPECT_EQ(w.status_count("UDP接收到0字节数据!"), 1);
    EXPECT_NE(session(w).tcpip_sockfd, -1) << "the socket stays open until 断开网络";
    ASSERT_TRUE(stop_receiver(w));
}

// The storm comes from plain sockets of this process, as 500 socat processes would be slow to
// start. Each one must be refused, while the served client's data keeps arriving in order and is
// the only data counted.
TEST(NetReceiver, ConnectionStormIsRefusedWhileTheServedClientKeepsSending)
{
    constexpr int storm = 500;
    TempDir dir;
    PanelWindow& w = new_panel_window();
    set_mode(w, {true, false}, "", "0");
    ASSERT_TRUE(start_receiver(w));
    const int port = panel_port(w);
    auto served = make_peer(dir, "served", tcp_to(port));
    const int served_port = served->local_port();
    ASSERT_TRUE(wait_until([&] { return w.saw_status(peer_text("客户端 ", served_port, " 已经连接！")); }));

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    std::vector<int> storm_fds;
    std::string sent;
    for (int i = 0; i < storm; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << "connect " << i;
        // Kept open on this side, so that the end read further down can come only from the panel
        // closing the connection.
        storm_fds.push_back(fd);
        // Ten parts, at i = 0, 50 and so on to 450: "<0>", "<50>" and eight of five characters, 3
        // + 4 + 40 = 47 bytes. Waiting for each before the storm goes on proves that the client is
        // served during it, not just afterwards.
        if (i % 50 == 0) {
            std::string part = "<" + std::to_string(i) + ">";
            ASSERT_TRUE(served->send(part));
            sent += part;
            ASSERT_TRUE(wait_text(w, idc::net_rx_view, sent));
        }
    }
    // Counted by the fixed start of the text, since the ports differ. The history is needed here,
    // as the status line itself keeps only the latest refusal.
    auto refused = [&] {
        int n = 0;
        for (const std::string& s : w.statuses()) n += s.rfind("阻止了客户端 127.0.0.1 : ", 0) == 0;
        return n;
    };
    EXPECT_TRUE(wait_until([&] { return refused() == storm; })) << refused() << " refused";
    // Each refused connection was closed: its reader sees the end.
    for (int fd : storm_fds) {
        char byte;
        // 0 is an orderly end of the stream; a reset would give -1. The call blocks, so a
        // connection left open would hold the test here.
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
        close(fd);
    }
    EXPECT_EQ(w.text(idc::net_rx_count), std::to_string(sent.size()));
    EXPECT_EQ(session(w).tcpip_rxlen, sent.size());
    ASSERT_TRUE(stop_receiver(w));
}

// Datagrams the kernel dropped for the socket bound to port (the drops
// column of /proc/net/udp).
long udp_drops(int port)
{
    std::ifstream in("/proc/net/udp");
    std::string line;
    // Skips the line of column titles.
    std::getline(in, line);
    char local_port[8];
    // The table writes ports as four upper-case hex digits after a colon: 5000 is ":1388". With
    // the closing zero that takes 6 of the 8 bytes.
    std::snprintf(local_port, sizeof local_port, ":%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        // Only the last five characters are compared, because the address before the colon depends
        // on what the socket is bound to.
        if (local.size() < 5 || local.compare(local.size() - 5, 5, local_port) != 0) continue;
        // The drops are the last column, so the line is read to its end and the last field kept,
        // whatever the number of columns before it.
        std::string field, last;
        while (fields >> field) last = field;
        return std::stol(last);
    }
    // No row has the port. The socket must therefore still be open when this is called; a session
    // that has been stopped has no drops to read.
    return -1;
}

// A UDP flood through the text display: every datagram that the kernel did
// not drop is counted exactly, the area stays bounded, and "断开网络" still
// ends the receiver within a few passes.
TEST(NetReceiver, UdpFloodIsCountedExactlyAndDisconnectStillEndsIt)
{
    constexpr int datagrams = 20000;
    constexpr int size = 100;
    TempDir dir;
    const std::string flood_file = dir.path() + "/flood";
    {
        // The block ends the stream's life before socat starts, so the whole file of 20000 * 100 =
        // 2000000 bytes has been written out by then.
        std::ofstream out(flood_file, std::ios::binary);
        for (int i = 0; i < datagrams; ++i) {
            char line[size + 1];
            // 99 digits and a newline make exactly 100 bytes: 7 becomes 98 zeros, a 7 and the
            // newline. The extra byte of the buffer takes the closing zero, which is not written
            // to the file, as the text display would stop at it.
            std::snprintf(line, sizeof line, "%0*d\n", size - 1, i);
            out.write(line, size);
        }
    }
    PanelWindow& w = new_panel_window();
    set_mode(w, {true, true}, "", "0");
    ASSERT_TRUE(start_receiver(w));
    const int port = panel_port(w);
    // -u sends in one direction only, and -b limits each read to 100 bytes, so each line of the
    // file goes out as a datagram of its own.
    ChildProcess socat({"socat", "-u", "-b", std::to_string(size), "OPEN:" + flood_file, udp_to(port)});
    ASSERT_EQ(socat.wait(std::chrono::milliseconds(default_wait_bound)), 0);
    // A lambda, so that the drops are read afresh at each poll. UDP may lose datagrams under load,
    // and the test allows for it: with 150 dropped, (20000 - 150) * 100 = 1985000 bytes must be
    // counted, not one more or less.
    auto expected = [&] { return static_cast<unsigned>((datagrams - udp_drops(port)) * size); };
    EXPECT_TRUE(wait_until([&] { return session(w).tcpip_rxlen == expected(); }))
        << session(w).tcpip_rxlen << " counted, " << expected() << " delivered";
    EXPECT_TRUE(wait_text(w, idc::net_rx_count, std::to_string(expected())));
    // As in the hex test the area may exceed its limit by one chunk, but text takes no more
    // characters than the chunk has bytes, so 4092 is enough.
    EXPECT_LE(w.text_length(idc::net_rx_view), 20479 + 4092);

    // A second flood runs while "断开网络" is pressed.
    // It fails once the socket is gone; its complaint goes to a file.
    ChildProcess again({"socat", "-u", "-b", std::to_string(size), "OPEN:" + flood_file, udp_to(port)}, {},
                       dir.path() + "/again.err");
    // A bound of 3 s in place of the default: at 300 ms a pass, a receiver that drained the flood
    // before looking at the request to stop would miss it.
    EXPECT_TRUE(stop_receiver(w, 3s)) << "10 passes";
    // The exit code is left unread, since it depends on how far socat had come when the socket
    // closed. The wait keeps the process from outliving the test's folder.
    again.wait(std::chrono::milliseconds(default_wait_bound));
}

// The receiver disables "连接网络" itself; a second press before it has
// done so starts no second receiver over the same sockets.
TEST(NetReceiver, SecondConnectPressWhileOneRunsStartsNoSecondReceiver)
{
    PanelWindow& w = new_panel_window();
    set_mode(w, {true, false}, "", "0");
    // Pressed directly and not through start_receiver, which waits for the first start to finish
    // and would leave no gap for the second press.
    press(w, idc::net_connect);
    press(w, idc::net_connect);
    ASSERT_TRUE(wait_until([&] { return w.is_enabled(idc::net_disconnect); }));
    ASSERT_TRUE(stop_receiver(w));
    std::this_thread::sleep_for(4 * 300ms);  // the span a second receiver would show in, not a synchronisation
    // Each receiver shows both texts once, so a second one would raise these counts even if it
    // failed to disturb the first.
    EXPECT_EQ(w.status_count("等待连接！"), 1);
    EXPECT_EQ(w.status_count(closed_text), 1);
}

// The text is sent without a press of the send button. Box and text are set before the start,
// because the session takes them over at that moment. The 7 bytes of "welcome" are counted like
// those of any other sender.
TEST(NetReceiver, TcpServerStartsASenderOnAcceptWhenAskedTo)
{
    TempDir dir;
    PanelWindow& w = new_panel_window();
    w.set_check(idc::net_send_on_accept, BST_CHECKED);
    w.set_text(idc::net_tx_view, "welcome");
    set_mode(w, {true, false}, "", "0");
    ASSERT_TRUE(start_receiver(w));
    auto client = make_peer(dir, "client", tcp_to(panel_port(w)));
    EXPECT_TRUE(wait_received(*client, "welcome"));
    EXPECT_TRUE(wait_text(w, idc::net_tx_count, "7"));
    ASSERT_TRUE(stop_receiver(w));
}

// A receiver works with the fields as they stood at "连接网络": changing
// them while it runs changes nothing until the next start. (The receive
// display follows "16进制显示接收" while running, as tested above.)
TEST(NetReceiver, FieldsChangedWhileRunningLeaveTheRunningSessionAsItStarted)
{
    TempDir dir;
    PanelWindow& w = new_panel_window();
    w.set_check(idc::net_send_on_accept, BST_CHECKED);
    w.set_text(idc::net_tx_view, "welcome");
    set_mode(w, {true, false}, "", "0");
    ASSERT_TRUE(start_receiver(w));
    const int port = panel_port(w);
    // Every setting is changed to something that would show: another protocol, the other role,
    // another port, no sending on accept and a different text. The client below must still connect
    // over TCP and be greeted with "welcome".
    set_mode(w, {false, true}, "127.0.0.1", "9");
    w.set_check(idc::net_send_on_accept, 0);
    w.set_text(idc::net_tx_view, "changed");

    auto client = make_peer(dir, "client", tcp_to(port));
    EXPECT_TRUE(wait_received(*client, "welcome"));
    ASSERT_TRUE(client->send("still served over TCP"));
    EXPECT_TRUE(wait_text(w, idc::net_rx_view, "still served over TCP"));
    ASSERT_TRUE(stop_receiver(w));

    // The next start takes the fields as they are now: a UDP client.
    auto peer = make_peer(dir, "peer", "UDP-LISTEN:0");
    const int peer_port = peer->listening_port();
    ASSERT_NE(peer_port, 0);
    // Only the port needs setting: mode, address and text still stand as they were changed during
    // the first session.
    w.set_text(idc::net_port, std::to_string(peer_port));
    ASSERT_TRUE(start_receiver(w));
    EXPECT_EQ(w.text(idc::net_status), "已经连接！");
    // The panel speaks first here, since a UDP-LISTEN peer learns its client from the first
    // datagram. A press of the button sends the text as it is now, "changed".
    press(w, idc::net_send);
    EXPECT_TRUE(wait_received(*peer, "changed"));
    ASSERT_TRUE(stop_receiver(w));
}
}  // namespace
