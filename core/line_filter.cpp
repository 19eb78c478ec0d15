/*
 * Matches lines on the spot or queues copies, with waiting_units_ kept equal to the queued units
 * plus one per line for its break. Code that changes the queue must change that sum too. offer
 * queues behind waiting lines because matching at once would overtake them.
 */
#include "core/line_filter.h"

void LineFilter::take(const StoredLine& line)
{
    if (!matcher_.usable()) return;  // nothing would match
    waiting_.push_back({line.text, line.runs, line.units, line.arrival});
    waiting_units_ += line.units + 1;
    // The newest line stays even if it alone exceeds max_waiting.
    while (waiting_units_ > max_waiting && waiting_.size() > 1) {
        waiting_units_ -= waiting_.front().units + 1;
        waiting_.pop_front();
    }
}

void LineFilter::offer(const StoredLine& line, Clock::time_point deadline, const Show& matched)
{
    if (!waiting_.empty() || Clock::now() >= deadline) {
        take(line);
        return;
    }
    if (matcher_.usable() && matcher_.matches(line.text)) matched({line.text, line.runs, line.arrival});
}

void LineFilter::forget_waiting()
{
    waiting_.clear();
    waiting_units_ = 0;
}

bool LineFilter::run(Clock::time_point deadline, const Show& matched)
{
    while (!waiting_.empty()) {
        const Line line = std::move(waiting_.front());
        waiting_.pop_front();
        waiting_units_ -= line.units + 1;
        if (matcher_.matches(line.text)) matched({line.text, line.runs, line.arrival});
        if (Clock::now() >= deadline) break;
    }
    return pending();
}
