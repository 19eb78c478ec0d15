// The command dispatch of the main dialog for every button whose action is
// not the dialog's own (panels, file dialog and help live in the Qt dialog)
// nor the network panel's (its holder, app/net_panel.h) nor "检测更新"
// (the window's update checks, app/update_checks.h).
#pragma once

#include <functional>
#include <memory>

#include "app/window_console.h"
#include "atconf/at_exchange.h"
#include "core/window_ops.h"

// Starts body on a detached worker thread; false (and nothing started)
// when the system cannot make one.
bool start_worker(std::function<void()> body);

// The session that a press of "打开串口" starts the monitor thread with, its
// settings read now, on the UI thread. The window's console takes its share
// once a port was chosen; a press without one leaves it the console opened
// last (whose number the log button goes on using).
std::unique_ptr<ConsoleSession> session_of_press(Window& window, WindowConsole& console);

// The chains of the status panel's buttons.
enum class ConfChain { read, write, factory_reset };
// Starts chain on a worker thread, on the port of the running console, with
// the module's bounds unless a test gives shorter ones: the fields it writes
// are read first, on the calling (UI) thread, and a refused field ends it
// there. Meanwhile the three buttons are disabled and the status line says
// that the chain runs; the worker shows the reading and the outcome, enables
// the buttons, and ends early when the port closes ("关闭串口"). What the
// module prints besides its answers goes to the console's view and log.
// Nothing without an open port, or while another chain runs. A factory
// reset asks first (No the default) and runs only on Yes; once the module
// answers again, its fields are read as "读取配置" reads them, so that they
// show the factory values.
void start_conf_chain(Window& window, WindowConsole& console, ConfChain chain, const AtBounds& bounds = {});
// From a start until the chain's worker has made its last window call.
bool conf_chain_running(const WindowConsole& console);

// Runs the action of button id on the window and its console; false when id
// is not one of these buttons.
bool dispatch_command(Window& window, WindowConsole& console, int id);
