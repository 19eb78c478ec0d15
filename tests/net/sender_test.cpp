// The network sender end to end: what a send area becomes on the wire, the
// counter, the failure texts, several senders at once, auto-send, and the
// sender against a receiver that closes its sockets.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "net/sender.h"
#include "tests/net/net_fixture.h"

namespace {
using namespace std::chrono_literals;

bool wait_text(Window& w, int id, const std::string& text)
{
    return wait_until([&] { return w.text(id) == text; });
}

// A panel connected as TCP client to a socat server that writes what it
// gets into its output file.
struct ConnectedPanel {
    TempDir dir;
    std::unique_ptr<SocatPeer> server;
    PanelWindow& w = new_panel_window();

    explicit ConnectedPanel(const std::string& server_address = "TCP-LISTEN:0,reuseaddr",
                            const std::string& data_address = {})
    {
        server = std::make_unique<SocatPeer>(dir, "server", server_address, data_address);
        set_mode(w, {false, false}, "127.0.0.1", std::to_string(server->listening_port()));
        // The counters are the process's: what an earlier case sent stays counted until cleared.
        press(w, idc::net_reset_counters);
    }
};

TEST(NetSender, SendsTheAreaAsTypedOrConvertedFromHexAndCountsIt)
{
    struct Case {
        const char* name;
        bool hex;
        std::string area;
        std::string wire;  // what the peer gets; empty: the send fails
    } cases[] = {
        {"one character", false, "A", "A"},
        {"five characters", false, "hello", "hello"},
        {"line breaks as they are", false, "a\nb\n", "a\nb\n"},
        {"UTF-8 text whole, not cut at its character count", false, "你好", "你好"},
        {"hex pairs", true, "48 65 6c 6c 6f", "Hello"},
        {"hex up to a converted zero byte", true, "01 00 02", "\x01"},
        {"hex without a pair gives no byte", true, "x y z", ""},
        {"hex that starts with 00 gives no byte", true, "00 41", ""},
    };
    ConnectedPanel p;
    ASSERT_TRUE(start_receiver(p.w));
    std::string wire;
    unsigned counted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.w.set_text(idc::net_status, "");
        p.w.set_check(idc::net_hex_tx, c.hex ? BST_CHECKED : 0);
        p.w.set_text(idc::net_tx_view, c.area);
        send_now(p.w);
        if (c.wire.empty()) {
            EXPECT_EQ(p.w.text(idc::net_status), "发送数据失败!");
        } else {
            EXPECT_EQ(p.w.text(idc::net_status), "") << "a send that succeeds leaves the status alone";
            wire += c.wire;
            counted += static_cast<unsigned>(c.wire.size());
        }
        EXPECT_TRUE(wait_until([&] { return p.server->received() == wire; }));
        EXPECT_EQ(p.w.text(idc::net_tx_count), std::to_string(counted));
    }
    ASSERT_TRUE(stop_receiver(p.w));
}

TEST(NetSender, EmptyAreaSendsNothingAndLeavesTheStatusAlone)
{
    ConnectedPanel p;
    ASSERT_TRUE(start_receiver(p.w));
    p.w.set_text(idc::net_status, "before");
    p.w.set_text(idc::net_tx_view, "");
    send_now(p.w);
    EXPECT_EQ(p.w.text(idc::net_status), "before");
    EXPECT_EQ(session(p.w).tcpip_txlen, 0u);
    p.w.set_text(idc::net_tx_view, "x");
    send_now(p.w);
    EXPECT_TRUE(wait_until([&] { return p.server->received() == "x"; }));
    ASSERT_TRUE(stop_receiver(p.w));
}

TEST(NetSender, SendAfterTheReceiverStoppedFails)
{
    ConnectedPanel p;
    ASSERT_TRUE(start_receiver(p.w));
    ASSERT_TRUE(stop_receiver(p.w));
    ASSERT_TRUE(p.w.is_enabled(idc::net_send)) << "the clean-up leaves 发送数据 enabled";
    p.w.set_text(idc::net_tx_view, "late");
    press(p.w, idc::net_send);
    EXPECT_TRUE(wait_until([&] { return p.w.saw_status("发送数据失败!"); }));
    EXPECT_EQ(p.server->received(), "");
}

TEST(NetSender, AnyNumberOfSendersAtOnceAllSendAndAllCount)
{
    constexpr int senders = 20;
    ConnectedPanel p;
    ASSERT_TRUE(start_receiver(p.w));
    p.w.set_text(idc::net_tx_view, "unit;");
    for (int i = 0; i < senders; ++i) press(p.w, idc::net_send);
    std::string all;
    for (int i = 0; i < senders; ++i) all += "unit;";
    EXPECT_TRUE(wait_until([&] { return p.server->received() == all; }));
    EXPECT_TRUE(wait_text(p.w, idc::net_tx_count, std::to_string(all.size())));
    ASSERT_TRUE(stop_receiver(p.w));
}

// Auto-send sends the area of its own press again after every pause, so a
// second press with another text runs beside the first; both end on their
// first failure, once the receiver has closed.
TEST(NetSender, AutoSendersRepeatTheAreaOfTheirOwnPressEveryIntervalUntilASendFails)
{
    constexpr int interval_ms = 100;
    ConnectedPanel p;
    ASSERT_TRUE(start_receiver(p.w));
    p.w.set_check(idc::net_auto_send, BST_CHECKED);
    p.w.set_text(idc::net_interval, std::to_string(interval_ms));
    p.w.set_text(idc::net_tx_view, "one;");
    const auto start = std::chrono::steady_clock::now();
    press(p.w, idc::net_send);
    ASSERT_TRUE(wait_until([&] { return p.server->received() == "one;one;one;"; }));
    // Three sends take at least two pauses; a lower bound holds on any machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * std::chrono::milliseconds(interval_ms));

    p.w.set_text(idc::net_tx_view, "two;");
    p.w.set_text(idc::net_interval, "1000000");  // the running sender keeps its pause too
    press(p.w, idc::net_send);
    // The first sender goes on with its own text after the second has sent.
    ASSERT_TRUE(wait_until([&] {
        const std::string got = p.server->received();
        const std::size_t two = got.find("two;");
        return two != std::string::npos && got.find("one;one;", two) != std::string::npos;
    }));
    EXPECT_TRUE(std::regex_match(p.server->received(), std::regex("(one;){3,}(one;|two;)*"))) << p.server->received();
    EXPECT_EQ(p.w.text(idc::net_tx_view), "two;");

    ASSERT_TRUE(stop_receiver(p.w));
    EXPECT_TRUE(wait_until([&] { return p.w.status_count("发送数据失败!") == 1; })) << "the first sender";
}

// "自动发送" is looked at after each send, so unticking it ends a running
// auto-sender after its next send, without a failure.
TEST(NetSender, UntickingAutoSendEndsTheRunningSender)
{
    ConnectedPanel p;
    ASSERT_TRUE(start_receiver(p.w));
    p.w.set_check(idc::net_auto_send, BST_CHECKED);
    p.w.set_text(idc::net_interval, "5");
    p.w.set_text(idc::net_tx_view, "tick;");
    auto returned = std::make_shared<std::atomic<bool>>(false);
    PanelWindow* w = &p.w;
    std::thread([w, returned] {
        send_now(*w);
        *returned = true;
    }).detach();
    ASSERT_TRUE(wait_until([&] { return p.server->received().size() >= 3 * 5; }));
    EXPECT_FALSE(returned->load());
    p.w.set_check(idc::net_auto_send, 0);
    EXPECT_TRUE(wait_until([&] { return returned->load(); }));
    EXPECT_EQ(p.w.status_count("发送数据失败!"), 0);
    ASSERT_TRUE(stop_receiver(p.w));
}

TEST(NetSender, AutoSendPauseIsTheFieldsMillisecondsHeldBelow24Days)
{
    struct Case {
        const char* field;
        std::chrono::milliseconds pause;
    } cases[] = {
        {"", 0ms},
        {"0", 0ms},
        {"1000", 1000ms},
        {"2073600000", max_auto_send_pause},
        {"2147483647", max_auto_send_pause},
        {"99999999999999999999999", max_auto_send_pause},
        {"-5", 0ms},
    };
    HeadlessWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        w.set_text(idc::net_interval, c.field);
        EXPECT_EQ(auto_send_pause(w), c.pause);
    }
}

// A send to a peer that takes nothing waits; "断开网络" ends the receiver
// all the same, and the waiting send with it, so a later send is not held
// behind it and fails at once.
TEST(NetSender, SendBlockedByAPeerThatReadsNothingEndsWithDisconnect)
{
    // The server, with a small fixed buffer, passes what it gets to a
    // process that never reads it.
    ConnectedPanel p("TCP-LISTEN:0,reuseaddr,rcvbuf=16384", "EXEC:sleep 600");
    ASSERT_TRUE(start_receiver(p.w));
    p.w.set_text(idc::net_tx_view, std::string(16 << 20, 'z'));
    press(p.w, idc::net_send);
    // The send is under way once the socket holds unsent bytes.
    ASSERT_TRUE(wait_until([&] {
        int queued = 0;
        return ioctl(session(p.w).tcpip_sockfd, SIOCOUTQ, &queued) == 0 && queued > (1 << 20);
    }));
    ASSERT_TRUE(stop_receiver(p.w));

    p.w.set_text(idc::net_tx_view, "after");
    // On a thread of its own, so that a send held behind the first fails
    // the test instead of hanging it.
    auto returned = std::make_shared<std::atomic<bool>>(false);
    PanelWindow* w = &p.w;
    std::thread([w, returned] {
        send_now(*w);
        *returned = true;
    }).detach();
    EXPECT_TRUE(wait_until([&] { return returned->load(); }));
    EXPECT_EQ(p.w.text(idc::net_status), "发送数据失败!");
}

// Auto-senders without a pause keep sending while the receiver closes its
// socket: every one of them ends on a failed send. The numbers the close
// frees are taken at once by new sockets, which must never get a byte (a
// sampling check: the overlap it guards against is narrow).
TEST(NetSender, NoSendReachesADescriptorNumberAfterItsClose)
{
    constexpr int senders = 8;
    ConnectedPanel p;
    ASSERT_TRUE(start_receiver(p.w));
    p.w.set_check(idc::net_auto_send, BST_CHECKED);
    p.w.set_text(idc::net_interval, "0");
    p.w.set_text(idc::net_tx_view, "flood;");
    for (int i = 0; i < senders; ++i) press(p.w, idc::net_send);
    ASSERT_TRUE(wait_until([&] { return p.server->received().size() > 6000; }));

    press(p.w, idc::net_disconnect);
    std::vector<int> pairs;
    ASSERT_TRUE(wait_until([&] {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv) == 0) {
            pairs.push_back(sv[0]);
            pairs.push_back(sv[1]);
        }
        return p.w.status_count("发送数据失败!") == senders;
    }));
    for (int fd : pairs) {
        char byte;
        EXPECT_EQ(recv(fd, &byte, 1, 0), -1) << "a sender's bytes reached descriptor " << fd;
    }
    for (int fd : pairs) close(fd);
}
}  // namespace
