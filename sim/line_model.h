// How bytes cross the simulated UART: at the line's pace (rate / 10 bytes
// per second, 8N1) when asked to, and as garbage when the two ends' rates
// differ.
#pragma once

#include "sim/module_host.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace qpsim {

// What a receiver makes of bytes sent at another rate: never the byte that
// was sent, never plain ASCII, ESC or a protocol byte (the top bit is set).
inline void garble(uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(0x80 | ((data[i] * 0x9D + 0x5B) & 0x7F));
}

// The bytes one direction of the line may carry now.
class LineCredit {
public:
    void reset(Clock::time_point now)
    {
        last_ = now;
        credit_ = 0;
    }
    // rate 0: no pacing.
    void refill(Clock::time_point now, int rate)
    {
        const double seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        const double per_second = rate / 10.0;
        // At most a few milliseconds' worth builds up, so a quiet line does
        // not later release a burst faster than the rate.
        const double cap = per_second * 0.004 > 16 ? per_second * 0.004 : 16;
        credit_ += seconds * per_second;
        if (credit_ > cap)
            credit_ = cap;
    }
    size_t bytes(bool paced) const
    {
        if (!paced)
            return std::numeric_limits<size_t>::max();
        return credit_ >= 1 ? static_cast<size_t>(credit_) : 0;
    }
    void spend(size_t n) { credit_ -= static_cast<double>(n); }

private:
    Clock::time_point last_{};
    double credit_ = 0;
};

} // namespace qpsim
