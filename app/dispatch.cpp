#include "app/dispatch.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "core/control_ids.h"
#include "atconf/module_conf.h"
#include "app/window_download.h"
#include "terminal/command_line.h"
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

// The session belongs to the monitor thread from here on.
void start_monitor_thread(Window& window, WindowConsole& console)
{
    if (console.monitor_thread_alive->exchange(true)) return;
    std::unique_ptr<ConsoleSession> session = session_of_press(window, console);
    Window* w = &window;
    std::shared_ptr<std::atomic<bool>> alive = console.monitor_thread_alive;
    if (!start_detached([w, alive, session = std::move(session)] {
            com_thread_entry(*w, *session);
            *alive = false;
        }))
        *alive = false;
}

constexpr int conf_buttons[] = {idc::read_conf, idc::write_conf, idc::factory_reset};

// The status line while a chain runs; the chain's end replaces it.
constexpr Text text_reading_conf{"正在读取配置...", "Reading the configuration..."};
constexpr Text text_writing_conf{"正在提交配置...", "Writing the configuration..."};
constexpr Text text_resetting_module{"正在恢复出厂设置...", "Restoring the factory settings..."};
// A factory reset wipes what the module holds: the user says so first.
constexpr Text text_ask_factory_reset{"恢复出厂设置将清除模块的全部配置(SSID、密码等)并重启模块，确定吗？",
                                      "Restoring the factory settings erases the module's whole configuration "
                                      "(SSID, keys...) and restarts it. Go on?"};

Text running_text(ConfChain chain)
{
    switch (chain) {
    case ConfChain::read: return text_reading_conf;
    case ConfChain::write: return text_writing_conf;
    case ConfChain::factory_reset: return text_resetting_module;
    }
    return {};
}

// The factory reset, then, once the restarted module answers, the read
// that shows its factory values in the fields. The reset's text stays when
// the fields show them; a read that fails or cuts a value says so instead.
ChainResult reset_and_read(Window& window, const AtSettings& with, ModuleReading& reading)
{
    ChainResult reset = factory_reset_module(with);
    if (reset.outcome != ChainResult::Outcome::done) return reset;
    window.set_text(idc::status, text_reading_conf);
    ChainResult read = read_module_conf(with, reading);
    if (read.outcome != ChainResult::Outcome::done || read.field) return read;
    return reset;
}

// The worker's part: the chain, then its results on the window. Only
// window calls that return nothing, so that the worker never waits for
// the UI thread while it holds the port. What the module prints besides
// its answers waits in the console's share for the monitor thread, which
// shows and logs it as its own reads once the chain has let go of the port.
void run_conf_chain(Window& window, ConsoleShare& console, ConfChain chain, const WritePlan& plan,
                    const AtBounds& bounds)
{
    AtSettings with;
    with.bounds = bounds;
    with.link = &console.link;
    with.running = &console.comused;
    with.console = [&console](std::string_view bytes) { console.chain_output.add(bytes); };
    // A chain stops only as the port closes: its word goes to the status
    // line before the close's "串口已关闭！", which comes once it lets go.
    with.stopped = [&window](const ChainResult& stopped) { show_chain_status(window, stopped); };
    ModuleReading reading;
    ChainResult r;
    switch (chain) {
    case ConfChain::read: r = read_module_conf(with, reading); break;
    case ConfChain::write: r = write_module_conf(with, plan); break;
    case ConfChain::factory_reset: r = reset_and_read(window, with, reading); break;
    }
    show_reading(window, reading);
    for (int id : conf_buttons) window.enable(id, true);
    if (r.outcome != ChainResult::Outcome::stopped) show_chain_status(window, r);
}

// "启动升级" hands the download, its settings read now, to the running
// console; "停止升级" ends the one that runs.
void ask_download(Window& window, WindowConsole& console)
{
    if (ConsoleShare* share = console.front.share.get()) share->ask_download(window_download(window, console));
}

void stop_download(WindowConsole& console)
{
    if (ConsoleShare* share = console.front.share.get()) share->entryupd = 0;
}

void close_console(WindowConsole& console)
{
    if (ConsoleShare* share = console.front.share.get()) share->comused = 0;
}

int chosen_comnum(const WindowConsole& console)
{
    return console.front.share ? console.front.share->comnum.load() : 0;
}
}  // namespace

std::unique_ptr<ConsoleSession> session_of_press(Window& window, WindowConsole& console)
{
    auto session = std::make_unique<ConsoleSession>(read_console_settings(window, console.front.rates));
    if (!session->settings.port.empty()) console.front.share = session->share;
    return session;
}

void start_conf_chain(Window& window, WindowConsole& console, ConfChain chain, const AtBounds& bounds)
{
    std::shared_ptr<ConsoleShare> share = console.front.share;
    if (!console.front.open_link() || console.conf_chain_alive->exchange(true)) return;
    // The port may have gone while the question was up.
    if (chain == ConfChain::factory_reset && (!window.question(text_ask_factory_reset) || !console.front.open_link())) {
        *console.conf_chain_alive = false;
        return;
    }
    WritePlan plan;
    if (chain == ConfChain::write) {
        plan = plan_module_write(window);
        if (plan.refused()) {
            show_chain_status(window, plan.refusal);
            *console.conf_chain_alive = false;
            return;
        }
    }
    for (int id : conf_buttons) window.enable(id, false);
    window.set_text(idc::status, running_text(chain));
    Window* w = &window;
    std::shared_ptr<std::atomic<bool>> alive = console.conf_chain_alive;
    if (!start_detached([w, alive, share, chain, plan = std::move(plan), bounds] {
            run_conf_chain(*w, *share, chain, plan, bounds);
            *alive = false;
        })) {
        for (int id : conf_buttons) window.enable(id, true);
        window.set_text(idc::status, "");
        *console.conf_chain_alive = false;
    }
}

bool conf_chain_running(const WindowConsole& console)
{
    return *console.conf_chain_alive;
}

bool start_worker(std::function<void()> body)
{
    return start_detached(std::move(body));
}

bool dispatch_command(Window& window, WindowConsole& console, int id)
{
    switch (id) {
    case idc::open_port: start_monitor_thread(window, console); return true;
    case idc::close_port: close_console(console); return true;
    case idc::start_upgrade: ask_download(window, console); return true;
    case idc::stop_upgrade: stop_download(console); return true;
    case idc::open_log: open_logfile(window, chosen_comnum(console)); return true;
    case idc::open_log_dir: open_logdir(window); return true;
    case idc::clear_view: window.delete_head(idc::log_view, -1); return true;
    case idc::read_conf: start_conf_chain(window, console, ConfChain::read); return true;
    case idc::write_conf: start_conf_chain(window, console, ConfChain::write); return true;
    case idc::factory_reset: start_conf_chain(window, console, ConfChain::factory_reset); return true;
    default: break;
    }
    if (int edit = idc::quick_edit_of_button(id)) {
        send_at_command(window, console.front, edit);
        return true;
    }
    return false;
}
