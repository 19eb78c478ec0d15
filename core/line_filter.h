// The lines that wait for a filter window's pattern. Completed lines of the
// source are taken as they come and matched in steps: run() stops at a
// deadline, so that a pattern slow to match never holds the window; the
// lines that match are handed on in their order. The waiting lines are
// bounded: past max_waiting units the oldest go unmatched, as the view
// behind them would have trimmed them.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_store.h"
#include "core/text_matcher.h"

class LineFilter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int max_waiting = 4 * 1024 * 1024;  // UTF-16 units, a view's own bound
    struct Line {
        std::string text;
        std::vector<ColourRun> runs;
        int units;
        long long arrival;  // as the source's line has it
    };

    // A line that matched, valid while it is passed on.
    struct Matched {
        std::string_view text;
        const std::vector<ColourRun>& runs;
        long long arrival;
    };
    using Show = std::function<void(const Matched&)>;

    // Lines still waiting are matched with the new pattern.
    void set_matcher(TextMatcher matcher) { matcher_ = std::move(matcher); }
    const TextMatcher& matcher() const { return matcher_; }
    // Queues a copy of the line.
    void take(const StoredLine& line);
    // Drops the waiting lines: the source's lines are taken again.
    void forget_waiting();
    // A line of the source as it completes: matched where it is, passed on
    // if it matches, while nothing waits and the deadline has not passed;
    // otherwise queued behind the waiting lines. A busy console so costs no
    // copy of every line, only of those the pattern cannot keep up with.
    void offer(const StoredLine& line, Clock::time_point deadline, const Show& matched);
    bool pending() const { return !waiting_.empty(); }
    // Matches waiting lines until the deadline has passed (at least one),
    // passing on each that matches; returns pending().
    bool run(Clock::time_point deadline, const Show& matched);

private:
    TextMatcher matcher_;
    std::deque<Line> waiting_;
    long long waiting_units_ = 0;
};
