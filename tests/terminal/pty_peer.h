// A real pseudo-terminal standing in for the terminal port: the code under
// test writes to the slave as it would to the module's tty, the test reads
// what reaches the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

class PtyPeer {
public:
    PtyPeer()
    {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        termios raw;
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        // The terminal port is non-blocking; so is this one.
        ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPeer()
    {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    int slave() const { return slave_; }
    int master() const { return master_; }

    // Everything written to the slave so far. A marker written behind it
    // shows where that ends, as the pty hands bytes on asynchronously.
    std::string sent()
    {
        static constexpr std::string_view marker = "\x02<end>\x03";
        ::write(slave_, marker.data(), marker.size());
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (got.size() < marker.size() || got.compare(got.size() - marker.size(), marker.size(), marker) != 0) {
            if (std::chrono::steady_clock::now() > deadline) return got + "<marker never arrived>";
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
        got.resize(got.size() - marker.size());
        return got;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};
