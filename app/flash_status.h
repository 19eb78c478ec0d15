// What one port's run has told the many-port front end about its module:
// the phase of the download, the part sent, the MAC, the outcome and the
// run's last word, taken from the run's events (app/flash_event_line.h).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/flash_event_line.h"

enum class FlashPhase { start, sync, erase, send, done };

struct ModuleStatus {
    FlashPhase phase = FlashPhase::start;
    int percent = 0;
    std::string mac;                 // XX-XX-XX-XX-XX-XX as the bootloader reported it, empty until read
    std::optional<Outcome> outcome;  // how the download ended, once told
    std::optional<RunVerdict> verdict;
    bool left_in_bootloader = false;  // written, and the module still prompts: reset it by hand
    int faults = 0;  // lines that were not events: refused, never trusted
    std::chrono::steady_clock::time_point sending_since{};
    double bytes_per_second = 0;

    // The image is in the flash: the outcome said so.
    bool written() const { return outcome && outcome->written(); }

};

// Takes one event of the run.
void take_event(ModuleStatus& status, const FlashLine& line, std::chrono::steady_clock::time_point now);
// Takes one line of the run's event channel: an event, or a fault.
// Returns the event it held.
std::optional<FlashLine> take_event_line(ModuleStatus& status, std::string_view line,
                                         std::chrono::steady_clock::time_point now);

// Why the run failed, in its own words; empty when it said nothing.
std::string failure_reason(const ModuleStatus& status);

const char* phase_name(FlashPhase phase);
