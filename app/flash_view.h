// What the many-port download shows while it runs and at the end: on a
// terminal one line per port redrawn in place, otherwise one line per event
// prefixed with the port; then the summary table.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/flash_status.h"

// ok: written and seen running; reset_by_hand: written, and the module
// waits in its bootloader until reset; not_seen: written, and the module
// was seen neither running nor prompting.
enum class ModuleOutcome { running, ok, reset_by_hand, not_seen, failed, stopped };

// The image is in the module's flash.
inline bool is_written(ModuleOutcome outcome)
{
    return outcome == ModuleOutcome::ok || outcome == ModuleOutcome::reset_by_hand ||
           outcome == ModuleOutcome::not_seen;
}

// One module of the run as the front end sees it.
struct FlashModule {
    std::string named;   // as the user named it (COM101, /dev/ttyUSB0, a link)
    std::string port;    // that name as the terminal shows it (terminal_safe)
    std::string device;  // the device behind it
    ModuleStatus status;
    ModuleOutcome outcome = ModuleOutcome::running;
    std::string reason;  // why it failed or stopped, empty when ok
    double seconds = 0;
    // What a run that is no download does ("read", "at"), shown in place of
    // the download's phase and share; empty for a download.
    std::string activity;
};

const char* outcome_name(ModuleOutcome outcome);

class FlashView {
public:
    // out is a terminal when in_place; rows and columns are its size.
    FlashView(std::FILE* out, bool in_place, int rows, int columns);
    // A terminal too small for a line per port gets the event lines instead.
    static FlashView for_stream(std::FILE* out, std::size_t ports);

    void begin(const std::vector<FlashModule>& modules);
    // A line about module's run (a status text, a message box, a line the
    // run printed), behind its port and made safe for the terminal (the
    // module's words in it are never passed raw); nothing on a terminal.
    void event(const FlashModule& module, std::string_view line);
    // The module has finished.
    void finished(const FlashModule& module);
    // Redraws the port lines, at most every redraw_interval unless forced.
    void refresh(const std::vector<FlashModule>& modules, bool force = false);

private:
    std::string port_line(const FlashModule& module, std::size_t port_width) const;

    std::FILE* out_;
    bool in_place_;
    int columns_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_draw_{};
};

// The table of every module: port, MAC, outcome, time, reason, and the
// count of those that ended ok: "3 of 4 modules written" (done_word). The
// error of its write (a reader gone, a full disk, the file size limit), 0
// when it went out.
int print_summary(std::FILE* out, const std::vector<FlashModule>& modules, const char* done_word = "written");
