// What a module's download has told the many-port front end: the phase,
// the part sent, the MAC and the outcome, taken from its typed events
// (upgrade/download_events.h), never from a text.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "upgrade/download_events.h"

enum class FlashPhase { start, sync, erase, send, done };

struct ModuleStatus {
    FlashPhase phase = FlashPhase::start;
    int percent = 0;
    std::string mac;                 // XX-XX-XX-XX-XX-XX as the bootloader reported it, empty until read
    std::optional<Outcome> outcome;  // how the download ended, once told; what became of the module in its module
    std::chrono::steady_clock::time_point sending_since{};
    double bytes_per_second = 0;

    // The image is in the flash: the outcome said so.
    bool written() const { return outcome && outcome->written(); }
};

// Takes one event of the download.
void take_event(ModuleStatus& status, const DownloadEvent& event, std::chrono::steady_clock::time_point now);

const char* phase_name(FlashPhase phase);

// An address as the bootloader reported it: XX-XX-XX-XX-XX-XX.
std::string mac_address_text(const std::array<std::uint8_t, 6>& address);
