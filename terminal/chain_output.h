// What the module prints while a configuration chain holds the console's
// port (its boot text, a late answer): the chain's worker keeps it here, and
// the monitor thread shows and logs it as its own reads once it reads again.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

class ChainOutput {
public:
    // A chain reads for seconds at most; a module that prints more meanwhile
    // loses what follows this much.
    static constexpr std::size_t limit = 64 * 1024;

    // Keeps bytes behind what waits, as far as the limit allows.
    void add(std::string_view bytes);
    // What waits, in order; empty when nothing does.
    std::string take();

private:
    std::mutex lock_;
    std::string waiting_;
};
