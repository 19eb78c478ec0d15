// Bytes that one thread keeps for the console's monitor thread, which shows
// them (and logs them) as its own once it reads again: what the module
// printed while a configuration chain held the port, the lines the user
// sent with the local echo on. Bounded: a writer that outruns the monitor
// loses what follows the limit.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

class WaitingBytes {
public:
    // A chain reads for seconds at most, a user types far less: what
    // follows this much is lost.
    static constexpr std::size_t limit = 64 * 1024;

    // Keeps bytes behind what waits, as far as the limit allows.
    void add(std::string_view bytes);
    // What waits, in order; empty when nothing does.
    std::string take();

private:
    std::mutex lock_;
    std::string waiting_;
};
