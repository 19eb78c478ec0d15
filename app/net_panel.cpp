#include "app/net_panel.h"

#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

#include "net/net_settings.h"
#include "net/number_field.h"
#include "net/receiver.h"
#include "net/sender.h"

namespace {
bool ticked(Window& w, int id)
{
    return w.check_state(id) == BST_CHECKED;
}
}  // namespace

NetPanel::NetPanel() : session_(std::make_shared<NetSession>()) {}

bool NetPanel::command(Window& window, int id)
{
    switch (id) {
    case idc::net_connect: start_receiver(window); return true;
    case idc::net_disconnect: session_->tcpiprun = 0; return true;
    case idc::net_send: start_sender(window); return true;
    case idc::net_clear_rx: window.delete_head(idc::net_rx_view, -1); return true;
    case idc::net_clear_tx: window.delete_head(idc::net_tx_view, -1); return true;
    case idc::net_reset_counters: reset_counters(window); return true;
    default: return false;
    }
}

void NetPanel::box_changed(int id, bool ticked)
{
    if (id == idc::net_hex_rx) session_->hex_rx = ticked;
    if (id == idc::net_auto_send) session_->auto_send = ticked;
}

// One receiver at a time: a press while the last one runs or ends does
// nothing. The new session is set to run before its thread starts, so that
// "断开网络" pressed at once still ends it.
void NetPanel::start_receiver(Window& window)
{
    if (session_->receiver_thread_alive) return;
    ReceiverSettings settings = read_receiver_settings(window);
    auto session = std::make_shared<NetSession>();
    session->hex_rx = settings.hex_rx;
    session->auto_send = settings.auto_send;
    session->tcpiprun = 1;
    session->receiver_thread_alive = true;
    session_ = session;
    Window* w = &window;
    try {
        std::thread([w, session = std::move(session), settings = std::move(settings)]() mutable {
            com_tcprx_thread(w, session, std::move(settings));
            session->receiver_thread_alive = false;
        }).detach();
    } catch (const std::exception& e) {
        // Out of threads or memory: no receiver starts, and the next press may try again.
        std::fprintf(stderr, "cannot start the receiver thread: %s\n", e.what());
        session_->receiver_thread_alive = false;
    }
}

// Any number of senders at once, each with the send area of its press. The
// press also brings "自动发送" up to date, for this sender and the others.
void NetPanel::start_sender(Window& window)
{
    session_->auto_send = ticked(window, idc::net_auto_send);
    start_com_tcptx_thread(&window, session_, read_send_settings(window));
}

void NetPanel::reset_counters(Window& window)
{
    session_->tcpip_rxlen = 0;
    session_->tcpip_txlen = 0;
    show_count(window, idc::net_tx_count, session_->tcpip_txlen.load());
    show_count(window, idc::net_rx_count, session_->tcpip_rxlen.load());
}
