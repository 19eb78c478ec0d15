// A module that never stops sending: from construction to destruction a
// thread writes a pattern again and again into the master side of a
// pseudo-terminal, as fast as the line takes it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

class LineFlood {
public:
    LineFlood(int master, const std::string& pattern) : master_(master)
    {
        while (chunk_.size() < chunk_size) chunk_ += pattern;
        // A write never waits, so that a tool that stops reading does not
        // hold the flood's end.
        flags_ = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags_ | O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~LineFlood()
    {
        done_.store(true);
        thread_.join();
        fcntl(master_, F_SETFL, flags_);
    }
    LineFlood(const LineFlood&) = delete;
    LineFlood& operator=(const LineFlood&) = delete;

private:
    static constexpr std::size_t chunk_size = 4096;
    // A full line is looked at again this often, so that the end comes soon.
    static constexpr int full_line_wait_ms = 5;

    void run()
    {
        while (!done_.load()) {
            pollfd p{master_, POLLOUT, 0};
            if (poll(&p, 1, full_line_wait_ms) <= 0) continue;
            // Nobody holds the line any more: nothing can be sent.
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return;
            if (write(master_, chunk_.data(), chunk_.size()) < 0 && errno != EAGAIN) return;
        }
    }

    int master_;
    int flags_ = 0;
    std::string chunk_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};
