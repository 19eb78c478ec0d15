// One module's "quellport conf" or "quellport at" as a session of a
// headless run, on the thread that calls it: the terminal port opened on a
// TerminalLink of the session's own, the MAC asked when the voice wants it,
// the chains of the action, the port closed. Nothing of it is
// process-wide, so that the sessions of many modules run side by side in
// one process, each chain on its own link and lock.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "app/conf_options.h"

// Where a session tells what it does.
class ConfVoice {
public:
    virtual ~ConfVoice() = default;
    // A line of the run's output in the tool's words: a field read, its
    // value already escaped.
    virtual void output(std::string_view line) = 0;
    // A line of the module's reply to a command of at, as it came.
    virtual void answer(std::string_view line) = 0;
    // A status text of a chain's end.
    virtual void status(const std::string& text) = 0;
    // What the module prints besides its answers (its boot text), as it
    // came; asked only with --verbose.
    virtual void console(std::string_view bytes) = 0;
    // The module's MAC, for a voice that records it (asked only then).
    virtual bool wants_mac() const { return false; }
    virtual void mac(const std::string&) {}
};

struct ConfModuleRun {
    const ConfOptions& options;
    int com = 0;       // the port's COM number
    std::string port;  // as the user named it, made safe for the terminal
    const std::atomic<int>* running = nullptr;  // cleared to stop
};

// How the session ended: its exit status and the reason in the run's
// language (empty for success); a failing command named in numbers for
// the record.
struct ConfResult {
    int status = 0;
    std::string reason;
    std::string command;       // "AT+KEY", empty for none
    int result = 0;            // the tool's result for it
    std::string module_error;  // the module's error code ("-4"), empty for none
};

ConfResult configure_module(const ConfModuleRun& run, ConfVoice& voice);
