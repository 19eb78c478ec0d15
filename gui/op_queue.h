// The ordered queue of one window's operations from worker threads. Plain
// C++ without toolkit types, so that it runs under ThreadSanitizer alone.
//
// A worker posts an operation that returns nothing and goes on; it calls
// one whose answer it needs (or that must finish first, a message box) and
// waits until the UI thread has run it, and with it everything queued
// before. The UI thread drains the queue in order. A worker waits while more
// than the bound is queued, so a worker that outruns the UI holds memory at
// the bound; it wakes the UI thread at once when it starts to wait.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class OpQueue {
public:
    using Op = std::function<void()>;
    // Asks the UI thread to drain: soon (urgent, a worker waits for an
    // answer) or at its own pace (the first operation of a batch).
    using Wake = std::function<void(bool urgent)>;

    static constexpr std::size_t default_bound = 256 * 1024;
    // What one queued operation costs besides the bytes it carries.
    static constexpr std::size_t op_overhead = 64;

    explicit OpQueue(Wake wake, std::size_t bound = default_bound);
    OpQueue(const OpQueue&) = delete;
    OpQueue& operator=(const OpQueue&) = delete;

    // Worker: queues op, which carries bytes of payload; first waits while
    // the queue holds more than the bound.
    void post(Op op, std::size_t bytes);
    // Worker: as post, for an operation that the next ones of its kind may
    // join while it waits. When the operation queued last was posted with
    // the same tag (not null) and has not begun, join() is called: it may
    // add the new payload to that operation and return true. Otherwise, or
    // when it returns false, make() gives the operation to queue. Both are
    // called under the queue's lock, which orders them with the run of the
    // operation they add to; they must not use the queue.
    template <typename Join, typename Make>
    void post_or_join(const void* tag, std::size_t bytes, Join join, Make make);
    // Worker: queues op and waits until the UI thread has run it.
    void call(Op op);
    // UI thread: runs the operations queued when the drain began, in order,
    // one at a time, so that an operation that runs an event loop of its own
    // (a message box) lets the ones behind it through. What workers queue
    // meanwhile waits for the next drain: a worker that keeps posting cannot
    // keep the UI thread in one drain. Returns the payload bytes applied.
    std::size_t drain();
    // Bytes queued now, overheads included.
    std::size_t queued_bytes() const;
    bool empty() const;
    // Workers waiting in post for the queue to fall to its bound.
    int waiting_for_room() const;

private:
    struct Entry {
        Op op;
        std::size_t cost;
        bool* done;  // set when a waiting caller's op has run, else nullptr
        const void* tag = nullptr;  // the joinable operation's kind
        unsigned long long number = 0;  // order of queuing
    };
    // Wakes the waiters to look again at what they wait for.
    void count_run();
    // Waits, with lock held, while the queue is over its bound.
    void wait_for_room(std::unique_lock<std::mutex>& lock);
    // Queues under the lock; true when the queue was empty before.
    bool push(std::unique_lock<std::mutex>& lock, Entry entry);
    // Waits, with lock held on entry and return, until ready() holds.
    template <typename Ready>
    void wait_until(std::unique_lock<std::mutex>& lock, Ready ready);

    Wake wake_;
    const std::size_t bound_;
    mutable std::mutex mutex_;
    // Counts the operations run (and taken out to run, while a worker
    // waits for room). Waiters sleep on it with the futex of
    // std::atomic::wait rather than a condition variable: glibc's condition
    // variable can leave a broadcast waiting for good on waiters that were
    // woken meanwhile (seen here with a dozen waiting workers).
    std::atomic<unsigned> runs_{0};
    std::deque<Entry> entries_;
    std::size_t bytes_ = 0;
    int waiting_ = 0;
    unsigned long long next_number_ = 0;
};

template <typename Join, typename Make>
void OpQueue::post_or_join(const void* tag, std::size_t bytes, Join join, Make make)
{
    std::unique_lock lock(mutex_);
    wait_for_room(lock);
    if (tag && !entries_.empty() && entries_.back().tag == tag && join()) {
        entries_.back().cost += bytes;
        bytes_ += bytes;
        return;
    }
    const bool first = push(lock, {make(), bytes + op_overhead, nullptr, tag});
    lock.unlock();
    if (first) wake_(false);
}
