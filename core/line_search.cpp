/*
 * Keeps the matches in one deque in text order, while lines from next_ on still wait. update()
 * follows a change of the store and only drops matches or marks lines; scan() does the matching
 * and is called again while it returns true. selected_ is an index into the deque, so it must
 * shift with each insertion or removal at the front. Nothing here locks, so the caller has to
 * serialise these calls with changes of the store.
 */
#include "core/line_search.h"

#include <algorithm>

void LineSearch::restart(TextMatcher matcher)
{
    matcher_ = std::move(matcher);
    matches_.clear();
    next_ = store_.first();
    head_waits_ = false;
    selected_ = -1;
    reselect_.reset();
}

void LineSearch::update(bool head_cut, long long from)
{
    if (!active()) return;
    std::size_t gone = 0;
    while (!matches_.empty() && matches_.front().line < store_.first()) {
        matches_.pop_front();
        ++gone;
    }
    // The index falls by the number of matches dropped in front of it: with 3 gone, 5 becomes 2,
    // while 2 was among them and becomes -1.
    if (selected_ >= 0) selected_ = selected_ < static_cast<int>(gone) ? -1 : selected_ - static_cast<int>(gone);
    next_ = std::max(next_, store_.first());
    if (reselect_ && reselect_->line < store_.first()) reselect_.reset();
    // A head line that is itself next_ has not been matched yet, and the ordinary scan reaches it.
    if (head_cut && store_.first() < next_) {
        // Its columns moved: the selected match there is lost, as it was.
        while (!matches_.empty() && matches_.front().line == store_.first()) {
            matches_.pop_front();
            selected_ = selected_ == 0 ? -1 : selected_ - (selected_ > 0);
        }
        head_waits_ = true;
    }
    if (from >= 0) forget_from(std::max(from, store_.first()));
}

// The lines from n on wait again; a selected match among them is looked for
// when its line is matched.
void LineSearch::forget_from(long long n)
{
    if (n >= next_) return;
    if (selected_ >= 0 && matches_[static_cast<std::size_t>(selected_)].line >= n) {
        const Match& m = matches_[static_cast<std::size_t>(selected_)];
        // Line and column are noted because the index loses its meaning once the matches are
        // popped below.
        reselect_ = TextPos{m.line, m.column};
        selected_ = -1;
    }
    while (!matches_.empty() && matches_.back().line >= n) matches_.pop_back();
    next_ = n;
}

bool LineSearch::pending() const
{
    return active() && (head_waits_ || next_ <= store_.last());
}

bool LineSearch::scan(Clock::time_point deadline)
{
    if (!active()) return false;
    next_ = std::max(next_, store_.first());
    do {
        if (head_waits_) {
            head_waits_ = false;
            std::deque<Match> head;
            scan_line(store_.first(), head);
            // The head line's matches precede all others, so they go in at the front and the
            // selected index rises by their number.
            matches_.insert(matches_.begin(), head.begin(), head.end());
            if (selected_ >= 0) selected_ += static_cast<int>(head.size());
        } else if (next_ <= store_.last()) {
            const std::size_t before = matches_.size();
            scan_line(next_, matches_);
            if (reselect_ && reselect_->line == next_) {
                for (std::size_t i = before; i < matches_.size(); ++i)
                    if (matches_[i].column == reselect_->column) selected_ = static_cast<int>(i);
                // Cleared even if no match starts at that column now; the selection then stays
                // lost.
                reselect_.reset();
            }
            ++next_;
        } else {
            break;
        }
    } while (Clock::now() < deadline);
    return pending();
}

void LineSearch::scan_line(long long n, std::deque<Match>& into) const
{
    const StoredLine& l = store_.line(n);
    const std::string_view text = l.text;
    // Columns follow the matches forward through the line, byte by byte.
    std::size_t byte = 0;
    int column = 0;
    const auto column_at = [&](std::size_t to) {
        column += utf16_units(text.substr(byte, to - byte));
        byte = to;
        return column;
    };
    TextMatcher::Span m{};
    for (std::size_t from = 0; matcher_.find(text, from, m); from = m.start + m.length) {
        // column_at() only moves forward, so the start is asked for before the end. In "éb" a
        // match of "b" starts at byte 2 but at column 1, with length 1.
        const int start = column_at(m.start);
        into.push_back({n, start, column_at(m.start + m.length) - start});
    }
}

std::size_t LineSearch::first_from(long long n) const
{
    const auto it = std::lower_bound(matches_.begin(), matches_.end(), n,
                                     [](const Match& m, long long line) { return m.line < line; });
    return static_cast<std::size_t>(it - matches_.begin());
}

void LineSearch::select(int index)
{
    selected_ = index;
    reselect_.reset();
}
