// The sessions of a headless run on threads of their own: each is told to
// the front end as it ends, while another still runs, and the wait for one
// that does not follow a stop gives up after its bound.
#include "app/session_group.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A session held until the test lets it go.
class Gate {
public:
    void open()
    {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST(SessionGroup, TellsEachSessionAsItEndsWhileAnotherStillRuns)
{
    Gate gate;
    SessionGroup group(3);
    std::string error;
    ASSERT_TRUE(group.start(0, [] {}, error)) << error;
    ASSERT_TRUE(group.start(1, [&gate] { gate.wait(); }, error)) << error;
    // Session 2 is never started: the front end records it itself, and it
    // is never told.
    std::vector<std::size_t> ended;
    const bool all = group.run_to_end(
        10ms, 1h, [&](std::size_t i) { ended.push_back(i); },
        [&] {
            // The held session is let go once the other was told.
            if (ended.size() == 1) gate.open();
        });
    EXPECT_TRUE(all);
    EXPECT_EQ(ended, (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(group.left_running().empty());
}

TEST(SessionGroup, AStopReachesEverySessionAndTheWaitForOneThatIgnoresItIsBounded)
{
    Gate gate;
    SessionGroup group(2);
    std::string error;
    ASSERT_TRUE(group.start(0, [&group] {
        while (group.running()->load() != 0) std::this_thread::sleep_for(1ms);
    }, error));
    ASSERT_TRUE(group.start(1, [&gate] { gate.wait(); }, error));
    std::vector<std::size_t> ended;
    const bool all = group.run_to_end(
        10ms, 50ms, [&](std::size_t i) { ended.push_back(i); }, [&] { group.stop(); });
    EXPECT_FALSE(all);
    EXPECT_EQ(ended, std::vector<std::size_t>{0}) << "the session that follows its run flag ended";
    EXPECT_EQ(group.left_running(), std::vector<std::size_t>{1});
    gate.open();
}

}  // namespace
