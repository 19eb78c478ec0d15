// The matches of a pattern in what a line store holds, kept in step with the
// store as lines arrive and go. Lines are matched in steps: scan() stops at
// a deadline, so that neither a slow pattern nor a full store ever holds the
// caller longer than it chose (one line is the smallest step; the matcher's
// time is linear in its length). Lines already matched keep their matches
// until they change: a batch of new lines costs only those lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

#include "core/line_store.h"
#include "core/text_matcher.h"

class LineSearch {
public:
    using Clock = std::chrono::steady_clock;
    struct Match {
        long long line;
        int column;  // UTF-16 units, as the store counts
        int length;
    };

    explicit LineSearch(const LineStore& store) : store_(store) {}

    // A new pattern: every line is to be matched again; nothing selected.
    void restart(TextMatcher matcher);
    // No pattern: no matches, nothing to do.
    void stop() { restart(TextMatcher()); }
    bool active() const { return matcher_.usable(); }
    // After changes of the store: the lines before its first are gone, the
    // head line lost text at its start (head_cut), and lines from `from` on
    // are new or grew (-1 none).
    void update(bool head_cut, long long from);
    // True while lines wait to be matched.
    bool pending() const;
    // Matches waiting lines until the deadline has passed (at least one
    // line); returns pending().
    bool scan(Clock::time_point deadline);

    std::size_t count() const { return matches_.size(); }
    const Match& operator[](std::size_t i) const { return matches_[i]; }
    // The index of the first match in line n or after, count() none.
    std::size_t first_from(long long n) const;
    // The selected match, -1 none: it keeps its place (and stays selected)
    // while its line is matched again, and is lost when trimmed away.
    int selected() const { return selected_; }
    void select(int index);

private:
    void scan_line(long long n, std::deque<Match>& into) const;
    void forget_from(long long n);

    const LineStore& store_;
    TextMatcher matcher_;
    std::deque<Match> matches_;  // in text order
    long long next_ = 0;         // lines from here on wait
    bool head_waits_ = false;    // the first line waits to be matched again
    int selected_ = -1;
    std::optional<TextPos> reselect_;  // the selected match, while its line waits
};
