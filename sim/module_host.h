// What the firmware and the bootloader may ask of the module around them:
// bytes onto the line, a rate change, a restart.
#pragma once

#include <chrono>
#include <string>

namespace qpsim {

using Clock = std::chrono::steady_clock;

class ModuleHost {
public:
    virtual ~ModuleHost() = default;
    // Queues one write of bytes, not before the given moment (so that the
    // tool reads it apart from what came earlier).
    virtual void send(std::string bytes, Clock::time_point not_before) = 0;
    void send(std::string bytes) { send(std::move(bytes), Clock::time_point{}); }
    // Switches the module's UART rate at once.
    virtual void set_rate(int rate) = 0;
    // Restarts the module once everything queued has gone out.
    virtual void restart_when_sent() = 0;
};

} // namespace qpsim
