// What the output of one single-port "quellport flash" run says about its
// module: the phase of the download, the part sent, the MAC and why it
// failed. The many-port front end reads every child's lines through this.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

enum class FlashPhase { start, sync, erase, send, done };

struct ModuleStatus {
    FlashPhase phase = FlashPhase::start;
    int percent = 0;
    std::string mac;       // XX-XX-XX-XX-XX-XX as the bootloader reported it, empty until read
    std::string reason;    // the run's own account of its failure ("quellport flash: …")
    std::string box;       // the last message box
    std::string last;      // the last status text
    bool written = false;  // the bootloader acknowledged the end: the image is in the flash
    std::chrono::steady_clock::time_point sending_since{};
    double bytes_per_second = 0;
};

// Takes one line of the run's standard output or error; image_size turns
// the percent into bytes for the rate.
void take_line(ModuleStatus& status, std::string_view line, long long image_size,
               std::chrono::steady_clock::time_point now);

// The MAC line of the single-port run: the address alone, XX-XX-XX-XX-XX-XX.
bool is_mac_line(std::string_view line);

// Why the run failed, from what it said; empty when it said nothing.
std::string failure_reason(const ModuleStatus& status);

const char* phase_name(FlashPhase phase);
