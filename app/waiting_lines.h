// The lines the sessions of a many-port run leave for the front end's next
// pass, each with its module's index. At most max_waiting wait; beyond them
// the rest is counted and left out, so that a session that says a lot (a
// storm of resent blocks) cannot grow them. Guarded by its owner's lock.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class WaitingLines {
public:
    static constexpr std::size_t max_waiting = 1000;
    using Line = std::pair<std::size_t, std::string>;

    void add(std::size_t module, std::string text)
    {
        if (lines_.size() < max_waiting)
            lines_.emplace_back(module, std::move(text));
        else
            ++lost_;
    }
    // The lines that waited, and in lost how many were left out.
    std::vector<Line> take(std::size_t& lost)
    {
        lost = std::exchange(lost_, 0);
        return std::exchange(lines_, {});
    }

private:
    std::vector<Line> lines_;
    std::size_t lost_ = 0;
};
