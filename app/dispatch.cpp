#include "app/dispatch.h"

#include <cstdio>
#include <exception>
#include <thread>

#include "core/control_ids.h"
#include "core/state.h"
#include "atconf/module_conf.h"
#include "net/number_field.h"
#include "net/receiver.h"
#include "net/sender.h"
#include "terminal/command_line.h"
#include "terminal/logfile.h"
#include "terminal/monitor.h"
#include "update/update_check.h"

namespace {
// Starts body on a detached thread. A thread the system cannot make (out of
// threads or memory) leaves the press without effect instead of ending the
// program; the reason goes to standard error.
template <typename Body>
bool start_detached(Body body)
{
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start a thread: %s\n", e.what());
        return false;
    }
}

void start_monitor_thread(Window& window)
{
    if (monitor_thread_alive.exchange(true)) return;
    Window* w = &window;
    if (!start_detached([w] {
            com_thread_entry(w);
            monitor_thread_alive = false;
        }))
        monitor_thread_alive = false;
}

void start_receiver_thread(Window& window)
{
    if (receiver_thread_alive.exchange(true)) return;
    Window* w = &window;
    if (!start_detached([w] {
            com_tcprx_thread(w);
            receiver_thread_alive = false;
        }))
        receiver_thread_alive = false;
}

// The configuration buttons stay disabled for the length of their exchange.
template <typename Exchange>
void run_conf_exchange(Window& window, Exchange exchange)
{
    const int buttons[] = {idc::read_conf, idc::write_conf, idc::factory_reset};
    for (int id : buttons) window.enable(id, false);
    exchange(window);
    for (int id : buttons) window.enable(id, true);
}

void show_counters(Window& window)
{
    show_count(window, idc::net_tx_count, tcpip_txlen.load());
    show_count(window, idc::net_rx_count, tcpip_rxlen.load());
}
}  // namespace

bool start_worker(void (*body)(Window*), Window& window)
{
    Window* w = &window;
    return start_detached([body, w] { body(w); });
}

bool dispatch_command(Window& window, int id)
{
    switch (id) {
    case idc::open_port: start_monitor_thread(window); return true;
    case idc::close_port: comused = 0; return true;
    case idc::start_upgrade: entryupd = 1; return true;
    case idc::stop_upgrade: entryupd = 0; return true;
    case idc::open_log: open_logfile(window); return true;
    case idc::open_log_dir: open_logdir(window); return true;
    case idc::clear_view: window.delete_head(idc::log_view, -1); return true;
    case idc::check_update: start_worker(update_thread_entry, window); return true;
    case idc::read_conf: run_conf_exchange(window, load_w60x_conf); return true;
    case idc::write_conf: run_conf_exchange(window, set_w60x_conf); return true;
    case idc::factory_reset: run_conf_exchange(window, reset_w60x_conf); return true;
    case idc::net_connect: start_receiver_thread(window); return true;
    case idc::net_disconnect: tcpiprun = 0; return true;
    case idc::net_send: start_worker(com_tcptx_thread, window); return true;
    case idc::net_clear_rx: window.delete_head(idc::net_rx_view, -1); return true;
    case idc::net_clear_tx: window.delete_head(idc::net_tx_view, -1); return true;
    case idc::net_reset_counters:
        tcpip_rxlen = 0;
        tcpip_txlen = 0;
        show_counters(window);
        return true;
    default: break;
    }
    if (int edit = idc::quick_edit_of_button(id)) {
        send_at_command(window, edit);
        return true;
    }
    return false;
}
