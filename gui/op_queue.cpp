#include "gui/op_queue.h"

#include <utility>

OpQueue::OpQueue(Wake wake, std::size_t bound) : wake_(std::move(wake)), bound_(bound) {}

bool OpQueue::push(std::unique_lock<std::mutex>&, Entry entry)
{
    const bool was_empty = entries_.empty();
    entry.number = next_number_++;
    bytes_ += entry.cost;
    entries_.push_back(std::move(entry));
    return was_empty;
}

template <typename Ready>
void OpQueue::wait_until(std::unique_lock<std::mutex>& lock, Ready ready)
{
    while (!ready()) {
        // Read under the lock: a run that changes what ready() sees counts
        // up only after it, so the wait below cannot miss it.
        const unsigned seen = runs_.load();
        lock.unlock();
        runs_.wait(seen);
        lock.lock();
    }
}

void OpQueue::wait_for_room(std::unique_lock<std::mutex>& lock)
{
    if (bytes_ > bound_) {
        // A worker that must wait for room asks for a drain at once: the UI
        // thread would otherwise sleep until its next batch tick while the
        // worker, and the data behind it, stand still.
        lock.unlock();
        wake_(true);
        lock.lock();
    }
    ++waiting_;
    wait_until(lock, [this] { return bytes_ <= bound_; });
    --waiting_;
}

void OpQueue::post(Op op, std::size_t bytes)
{
    std::unique_lock lock(mutex_);
    wait_for_room(lock);
    const bool first = push(lock, {std::move(op), bytes + op_overhead, nullptr});
    lock.unlock();
    if (first) wake_(false);
}

void OpQueue::call(Op op)
{
    bool done = false;
    std::unique_lock lock(mutex_);
    push(lock, {std::move(op), op_overhead, &done});
    lock.unlock();
    wake_(true);
    lock.lock();
    wait_until(lock, [&done] { return done; });
}

void OpQueue::count_run()
{
    runs_.fetch_add(1);
    runs_.notify_all();
}

std::size_t OpQueue::drain()
{
    std::size_t applied = 0;
    unsigned long long end = 0;
    {
        std::lock_guard lock(mutex_);
        end = next_number_;
    }
    for (;;) {
        std::unique_lock lock(mutex_);
        if (entries_.empty() || entries_.front().number >= end) return applied;
        Entry e = std::move(entries_.front());
        entries_.pop_front();
        // Its room comes free as it leaves the queue: a worker waiting in
        // a flood goes on while the UI thread applies it, a batch of chunks
        // takes that long.
        bytes_ -= e.cost;
        const bool room_awaited = waiting_ > 0;
        lock.unlock();
        if (room_awaited) count_run();
        e.op();
        applied += e.cost - op_overhead;
        if (e.done) {
            lock.lock();
            *e.done = true;
            lock.unlock();
        }
        count_run();
    }
}

std::size_t OpQueue::queued_bytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_;
}

int OpQueue::waiting_for_room() const
{
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool OpQueue::empty() const
{
    std::lock_guard lock(mutex_);
    return entries_.empty();
}
