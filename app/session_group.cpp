#include "app/session_group.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

#include "app/stop_signals.h"

SessionGroup::SessionGroup(std::size_t count) : finished_(count, 1), told_(count, 1), threads_(count) {}

SessionGroup::~SessionGroup()
{
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

bool SessionGroup::start(std::size_t i, std::function<void()> body, std::string& error)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        finished_[i] = 0;
        told_[i] = 0;
    }
    try {
        threads_[i] = std::thread([this, i, body = std::move(body)] {
            body();
            std::lock_guard<std::mutex> hold(lock_);
            finished_[i] = 1;
            changed_.notify_all();
        });
        return true;
    } catch (const std::system_error& e) {
        std::lock_guard<std::mutex> hold(lock_);
        finished_[i] = 1;
        told_[i] = 1;
        error = std::string("cannot start a thread: ") + e.what();
        return false;
    }
}

std::vector<std::size_t> SessionGroup::take_ended(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> hold(lock_);
    auto any_new = [this] {
        for (std::size_t i = 0; i < finished_.size(); ++i)
            if (finished_[i] && !told_[i]) return true;
        return false;
    };
    changed_.wait_for(hold, bound, any_new);
    std::vector<std::size_t> ended;
    for (std::size_t i = 0; i < finished_.size(); ++i) {
        if (finished_[i] && !told_[i]) {
            told_[i] = 1;
            ended.push_back(i);
        }
    }
    return ended;
}

bool SessionGroup::run_to_end(std::chrono::milliseconds pass_bound, std::chrono::steady_clock::duration stop_bound,
                              const std::function<void(std::size_t)>& ended, const std::function<void()>& pass)
{
    std::optional<std::chrono::steady_clock::time_point> stopped_at;
    for (;;) {
        for (std::size_t i : take_ended(pass_bound)) {
            if (threads_[i].joinable()) threads_[i].join();
            ended(i);
        }
        if (StopSignals::asked()) stop();
        const auto now = std::chrono::steady_clock::now();
        if (stopping() && !stopped_at) stopped_at = now;
        pass();
        if (left_running().empty()) return true;
        if (stopped_at && now - *stopped_at > stop_bound) return false;
    }
}

std::vector<std::size_t> SessionGroup::left_running() const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < told_.size(); ++i)
        if (!told_[i]) left.push_back(i);
    return left;
}

void end_process_now(int status)
{
    std::fflush(nullptr);
    _exit(status);
}
