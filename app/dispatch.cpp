#include "app/dispatch.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "core/control_ids.h"
#include "core/state.h"
#include "atconf/module_conf.h"
#include "serial/terminal_link.h"
#include "terminal/command_line.h"
#include "terminal/display.h"
#include "terminal/logfile.h"
#include "terminal/monitor.h"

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

constexpr int conf_buttons[] = {idc::read_conf, idc::write_conf, idc::factory_reset};

const char* running_text(ConfChain chain)
{
    switch (chain) {
    case ConfChain::read: return "正在读取配置...";
    case ConfChain::write: return "正在提交配置...";
    case ConfChain::factory_reset: return "正在恢复出厂设置...";
    }
    return "";
}

// What the module prints besides its answers goes to the console, as the
// monitor thread would have shown it (it reads nothing while a chain runs),
// and the view is held at its limit as the monitor holds it.
void show_on_console(Window& window, std::string_view bytes)
{
    std::string text;
    for (char c : bytes)
        if (c != '\r') text += c;
    window.trim_head(idc::log_view, view_limit, 3 * static_cast<int>(text.size()));
    window.append(idc::log_view, text);
    window.scroll_to_end(idc::log_view);
}

// The worker's part: the chain, then its results on the window. Only
// window calls that return nothing, so that the worker never waits for
// the UI thread while it holds the port.
void run_conf_chain(Window& window, ConfChain chain, const WritePlan& plan, const AtBounds& bounds)
{
    AtSettings with;
    with.bounds = bounds;
    with.link = &console_link;
    with.running = &comused;
    with.console = [&window](std::string_view bytes) { show_on_console(window, bytes); };
    ModuleReading reading;
    ChainResult r;
    switch (chain) {
    case ConfChain::read: r = read_module_conf(with, reading); break;
    case ConfChain::write: r = write_module_conf(with, plan); break;
    case ConfChain::factory_reset: r = factory_reset_module(with); break;
    }
    show_reading(window, reading);
    for (int id : conf_buttons) window.enable(id, true);
    show_chain_status(window, r);
}
}  // namespace

void start_conf_chain(Window& window, ConfChain chain, const AtBounds& bounds)
{
    if (console_link.fd == -1 || conf_chain_alive.exchange(true)) return;
    WritePlan plan;
    if (chain == ConfChain::write) {
        plan = plan_module_write(window);
        if (plan.refused()) {
            show_chain_status(window, plan.refusal);
            conf_chain_alive = false;
            return;
        }
    }
    for (int id : conf_buttons) window.enable(id, false);
    window.set_text(idc::status, running_text(chain));
    Window* w = &window;
    if (!start_detached([w, chain, plan = std::move(plan), bounds] {
            run_conf_chain(*w, chain, plan, bounds);
            conf_chain_alive = false;
        })) {
        for (int id : conf_buttons) window.enable(id, true);
        window.set_text(idc::status, "");
        conf_chain_alive = false;
    }
}

bool conf_chain_running()
{
    return conf_chain_alive;
}

bool start_worker(std::function<void()> body)
{
    return start_detached(std::move(body));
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
    case idc::read_conf: start_conf_chain(window, ConfChain::read); return true;
    case idc::write_conf: start_conf_chain(window, ConfChain::write); return true;
    case idc::factory_reset: start_conf_chain(window, ConfChain::factory_reset); return true;
    default: break;
    }
    if (int edit = idc::quick_edit_of_button(id)) {
        send_at_command(window, edit);
        return true;
    }
    return false;
}
