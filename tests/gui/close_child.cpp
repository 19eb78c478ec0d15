// A quellport whose window is closed while worker threads still call its
// window operations: the serial monitor on a live pseudo-terminal, the
// network receiver as a TCP server with a client that keeps sending, the
// sender it starts on accept sending every millisecond back, and a thread
// that calls operations in a loop. Run by close_test.cpp; it must end with
// status 0, neither crash nor hang.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/control_ids.h"
#include "gui/main_dialog.h"
#include "gui/run_app.h"
#include "tests/support/loopback_port.h"
#include "tests/support/pty_port.h"

namespace {
// Connects to the panel's server once it listens and sends without end,
// reading what the panel's sender sends back.
void network_peer(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int s = -1;
    do {
        if (s >= 0) close(s);
        s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    } while (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0);
    char reply[256];
    for (;;) {
        send(s, "ping\r\n", 6, MSG_NOSIGNAL);
        recv(s, reply, sizeof reply, MSG_DONTWAIT);
        // A pace that a sanitizer build's window also keeps up with.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PtyPort module("ttyUSB0");
    MainDialog dialog{StartOptions{[](Window&, std::atomic<int>&) {}}};
    std::atomic<long> calls{0};

    std::thread([&module] {
        for (;;) module.send("[I] console line\r\n");
    }).detach();
    std::thread([&dialog, &calls] {
        for (;;) {
            dialog.set_text(idc::status, "busy");
            dialog.check_state(idc::save_log);
            ++calls;
        }
    }).detach();

    const int port = unused_loopback_port();
    dialog.set_check(idc::net_server, 1);
    dialog.set_text(idc::net_address, "127.0.0.1");
    dialog.set_text(idc::net_port, std::to_string(port));
    dialog.set_text(idc::net_tx_view, "pong");
    dialog.set_check(idc::net_auto_send, 1);
    dialog.set_text(idc::net_interval, "1");
    dialog.set_check(idc::net_send_on_accept, 1);
    std::thread(network_peer, port).detach();

    QTimer close_when_busy;
    QObject::connect(&close_when_busy, &QTimer::timeout, [&] {
        if (calls > 20 && dialog.text_length(idc::log_view) > 0 && dialog.text(idc::net_rx_count) != "0" &&
            dialog.text(idc::net_tx_count) != "0")
            dialog.close();
    });
    QTimer::singleShot(0, [&] {
        static_cast<QPushButton*>(dialog.control(idc::open_port))->click();
        static_cast<QPushButton*>(dialog.control(idc::net_connect))->click();
        close_when_busy.start(5);
    });
    run_until_closed(app, dialog);
}
