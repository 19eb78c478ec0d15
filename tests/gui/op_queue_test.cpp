// The ordered queue of a window's operations: workers' operations run on the
// "UI thread" (here the test's own thread, draining when woken) in the order
// of the calls, a waiting call sees everything before it, a UI-thread action
// that drains first lands in order, and a worker that outruns the UI waits
// at the bound.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/op_queue.h"
#include "tests/support/waiting.h"

namespace {
// The UI thread's side: woken by the queue, it drains while it waits for
// what the test awaits. Only this thread touches the state the operations
// change, as only the UI thread touches the widgets.
class UiThread {
public:
    UiThread() = default;
    OpQueue::Wake waker()
    {
        return [this](bool urgent) {
            {
                std::lock_guard lock(mutex_);
                woken_ = true;
                urgent_wakes_ += urgent;
            }
            cv_.notify_one();
        };
    }
    // Drains whenever woken until done holds (false after the bound).
    template <typename Done>
    bool run_until(OpQueue& queue, Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + default_wait_bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::unique_lock lock(mutex_);
            cv_.wait_for(lock, std::chrono::milliseconds(5), [this] { return woken_; });
            woken_ = false;
            lock.unlock();
            queue.drain();
        }
        queue.drain();
        return true;
    }
    int urgent_wakes()
    {
        std::lock_guard lock(mutex_);
        return urgent_wakes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
    int urgent_wakes_ = 0;
};

TEST(OpQueue, OperationsRunInCallOrderAndAWaitingCallSeesAllBeforeIt)
{
    UiThread ui;
    OpQueue queue(ui.waker());
    std::vector<int> shown;  // UI-thread state
    std::vector<int> answers;
    std::atomic<bool> done{false};
    constexpr int appends = 3000;
    std::thread worker([&] {
        for (int i = 0; i < appends; ++i) {
            queue.post([&shown, i] { shown.push_back(i); }, 16);
            if (i % 250 == 249) {
                int last = -1;
                queue.call([&] { last = shown.empty() ? -1 : shown.back(); });
                answers.push_back(last);
            }
        }
        done = true;
    });
    ASSERT_TRUE(ui.run_until(queue, [&] { return done.load(); }));
    worker.join();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(appends));
    for (int i = 0; i < appends; ++i) ASSERT_EQ(shown[static_cast<std::size_t>(i)], i);
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(appends / 250));
    for (std::size_t k = 0; k < answers.size(); ++k)
        EXPECT_EQ(answers[k], static_cast<int>(250 * k + 249)) << "the call sees every append before it";
    EXPECT_EQ(ui.urgent_wakes(), appends / 250) << "only the waiting calls hurry the UI";
    EXPECT_EQ(queue.queued_bytes(), 0u);
}

TEST(OpQueue, AUiThreadClearThatDrainsFirstLandsBetweenTheAppendsInOrder)
{
    // As "清屏" on the UI thread: drain what workers queued, then clear.
    // Nothing queued before the clear may show after it.
    UiThread ui;
    OpQueue queue(ui.waker());
    std::vector<int> shown;
    std::atomic<int> posted{0};
    std::atomic<bool> done{false}, cleared{false};
    constexpr int appends = 20000;
    std::thread worker([&] {
        for (int i = 0; i < appends; ++i) {
            // The clear comes while the worker posts; some appends surely follow it.
            if (i == appends / 2) wait_until([&] { return cleared.load(); });
            queue.post([&shown, i] { shown.push_back(i); }, 8);
            posted = i + 1;
        }
        done = true;
    });
    ASSERT_TRUE(ui.run_until(queue, [&] { return posted >= appends / 4; }));
    const int before_clear = posted;
    queue.drain();
    shown.clear();
    cleared = true;
    ASSERT_TRUE(ui.run_until(queue, [&] { return done.load(); }));
    worker.join();
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(shown.front(), before_clear) << "an append queued before the clear showed after it";
    for (std::size_t k = 1; k < shown.size(); ++k) ASSERT_EQ(shown[k], shown[k - 1] + 1);
    EXPECT_EQ(shown.back(), appends - 1);
}

TEST(OpQueue, JoinedPostsRunInOrderInTheOperationQueuedLastAndNeverInOneThatBegan)
{
    // As console chunks: each joins the batch queued last while it waits;
    // another operation in between (a status text) starts a new batch. The
    // UI drains meanwhile, so joins race with the runs of their batches: a
    // chunk joined to a batch that had begun would be lost or out of order.
    UiThread ui;
    OpQueue queue(ui.waker(), 4096);
    std::vector<int> shown;
    int runs = 0;
    std::atomic<bool> done{false};
    constexpr int appends = 20000;
    int tag = 0;
    std::vector<int>* joinable = nullptr;  // under the queue's lock only
    std::thread worker([&] {
        for (int i = 0; i < appends; ++i) {
            if (i % 1000 == 999) {
                queue.post([&shown, i] { shown.push_back(-i); }, 8);
                continue;
            }
            queue.post_or_join(
                &tag, 8,
                [&] {
                    joinable->push_back(i);
                    return true;
                },
                [&] {
                    auto batch = std::make_shared<std::vector<int>>(1, i);
                    joinable = batch.get();
                    return OpQueue::Op([&shown, &runs, batch] {
                        ++runs;
                        shown.insert(shown.end(), batch->begin(), batch->end());
                    });
                });
        }
        done = true;
    });
    ASSERT_TRUE(ui.run_until(queue, [&] { return done.load(); }));
    worker.join();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(appends));
    for (int i = 0; i < appends; ++i) ASSERT_EQ(shown[static_cast<std::size_t>(i)], i % 1000 == 999 ? -i : i);
    EXPECT_LT(runs, appends / 2) << "the chunks did not join";
    EXPECT_GE(runs, appends / 1000) << "a plain operation in between starts a new batch";
    EXPECT_EQ(queue.queued_bytes(), 0u);
}

TEST(OpQueue, AWorkerThatOutrunsTheUiWaitsAtTheBound)
{
    constexpr std::size_t bound = 64 * 1024;
    constexpr std::size_t payload = 1000;
    std::atomic<int> batch_wakes{0}, urgent_wakes{0};
    OpQueue queue([&](bool urgent) { ++(urgent ? urgent_wakes : batch_wakes); }, bound);
    std::atomic<int> posted{0};
    constexpr int chunks = 4 * static_cast<int>(bound / payload);
    int shown = 0;
    std::thread worker([&] {
        for (int i = 0; i < chunks; ++i) {
            queue.post([&shown] { ++shown; }, payload);
            ++posted;
        }
    });
    // The UI is busy elsewhere: the worker stops once the bound is reached.
    ASSERT_TRUE(wait_until([&] { return queue.waiting_for_room() == 1; }));
    EXPECT_LT(posted.load(), chunks);
    EXPECT_LE(queue.queued_bytes(), bound + payload + OpQueue::op_overhead) << "memory stays at the bound";
    EXPECT_GT(queue.queued_bytes(), bound);
    EXPECT_EQ(batch_wakes.load(), 1) << "one wake for the batch, not one per operation";
    EXPECT_EQ(urgent_wakes.load(), 1) << "the worker that waits for room hurries the UI, once";
    // Each drain lets it on, until it has posted everything.
    ASSERT_TRUE(wait_until([&] {
        queue.drain();
        EXPECT_LE(queue.queued_bytes(), bound + payload + OpQueue::op_overhead);
        return posted == chunks;
    }));
    worker.join();
    queue.drain();
    EXPECT_EQ(shown, chunks);
}

TEST(OpQueue, ADrainEndsWithWhatWasQueuedWhenItBeganWhileAWorkerKeepsPosting)
{
    // Each operation lets the worker post the next one while it runs: the
    // queue is never empty, and a drain that ran until it is would never
    // hand the UI thread back.
    OpQueue queue([](bool) {});
    constexpr int count = 50;
    std::atomic<int> posted{0}, ran{0};
    std::thread worker([&] {
        for (int i = 0; i < count; ++i) {
            queue.post([&] {
                ++ran;
                wait_until([&] { return posted > ran || posted == count; });
            }, 8);
            ++posted;
            wait_until([&] { return ran > i; });
        }
    });
    ASSERT_TRUE(wait_until([&] { return posted >= 1; }));
    queue.drain();
    EXPECT_EQ(ran.load(), 1) << "one drain, one batch";
    ASSERT_TRUE(wait_until([&] {
        queue.drain();
        return ran == count;
    }));
    worker.join();
}

TEST(OpQueue, AnOperationWithAnEventLoopOfItsOwnLetsTheOnesBehindItThrough)
{
    // A message box from one worker runs a nested event loop on the UI
    // thread; another worker's operations still go through meanwhile.
    UiThread ui;
    OpQueue queue(ui.waker());
    std::atomic<bool> box_closed{false}, other_done{false};
    std::vector<std::string> shown;
    std::thread other;
    std::thread boxer([&] {
        queue.call([&] {
            // The box is open: the other worker starts and is served by the
            // box's own loop.
            other = std::thread([&] {
                queue.call([&] { shown.push_back("status text"); });
                other_done = true;
            });
            EXPECT_TRUE(ui.run_until(queue, [&] { return other_done.load(); }));
            shown.push_back("box closed");
        });
        box_closed = true;
    });
    ASSERT_TRUE(ui.run_until(queue, [&] { return box_closed.load(); }));
    boxer.join();
    other.join();
    EXPECT_EQ(shown, (std::vector<std::string>{"status text", "box closed"}));
}
}  // namespace
