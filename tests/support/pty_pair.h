// A pseudo-terminal for the serial tests: the test holds the master side,
// the code under test opens the slave by its path.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

class PtyPair {
public:
    PtyPair()
    {
        int slave = -1;
        char name[128];
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        path_ = name;
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        close(slave);
    }
    ~PtyPair() { close_master(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& path() const { return path_; }
    int master() const { return master_; }
    // Hangs the line up, as an unplugged adapter does.
    void close_master()
    {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

    void send(const std::string& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) throw std::runtime_error("pty write");
            done += static_cast<std::size_t>(n);
        }
    }
    // Exactly count bytes, or fewer when nothing came for the bound.
    std::string receive(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) const
    {
        std::string out;
        char buf[4096];
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(bound.count())) <= 0 || !(p.revents & POLLIN)) break;
            std::size_t want = std::min(sizeof buf, count - out.size());
            ssize_t n = read(master_, buf, want);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int master_ = -1;
    std::string path_;
};
