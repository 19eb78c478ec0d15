// The tool's end of the simulated line, for the simulator's own tests:
// opens the published device raw at a chosen rate and reads with bounds.
// Written for these tests alone; it shares nothing with the tool's ports.
#pragma once

#include "sim/simulator.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace simtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline speed_t speed_code(int rate)
{
    switch (rate) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 2000000: return B2000000;
    default: return B0;
    }
}

class TestLine {
public:
    TestLine() = default;
    TestLine(const TestLine&) = delete;
    TestLine& operator=(const TestLine&) = delete;
    ~TestLine() { close(); }

    bool open(const std::string& path, int rate)
    {
        close();
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0 && set_rate(rate);
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

    bool set_rate(int rate)
    {
        termios tio{};
        if (tcgetattr(fd_, &tio) != 0)
            return false;
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&tio, speed_code(rate));
        cfsetospeed(&tio, speed_code(rate));
        return tcsetattr(fd_, TCSANOW, &tio) == 0;
    }

    bool write(const std::string& bytes)
    {
        size_t done = 0;
        const auto end = Clock::now() + 5s;
        while (done < bytes.size() && Clock::now() < end) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<size_t>(n);
            else if (n < 0 && errno != EAGAIN)
                return false;
            else
                wait(POLLOUT, 10ms);
        }
        return done == bytes.size();
    }

    // Everything that arrives within the duration.
    std::string read_for(std::chrono::milliseconds duration)
    {
        std::string got;
        const auto end = Clock::now() + duration;
        while (Clock::now() < end) {
            if (!read_some(got, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()) + 1ms)
                && hung_up_)
                break;
        }
        return got;
    }
    // Reads until the text holds needle or the timeout passes; returns all of it.
    std::string read_until(const std::string& needle, std::chrono::milliseconds timeout = 5s)
    {
        std::string got;
        const auto end = Clock::now() + timeout;
        while (got.find(needle) == std::string::npos && Clock::now() < end) {
            if (!read_some(got, 20ms) && hung_up_)
                break;
        }
        return got;
    }
    // Reads until n bytes have come or the timeout passes.
    std::string read_count(size_t n, std::chrono::milliseconds timeout = 5s)
    {
        std::string got;
        const auto end = Clock::now() + timeout;
        while (got.size() < n && Clock::now() < end) {
            if (!read_some(got, 20ms, n - got.size()) && hung_up_)
                break;
        }
        return got;
    }
    // One reply byte, or -1 after the timeout.
    int read_byte(std::chrono::milliseconds timeout = 5s)
    {
        const std::string got = read_count(1, timeout);
        return got.empty() ? -1 : static_cast<uint8_t>(got[0]);
    }
    // Drops what has arrived and not been read.
    void discard() { tcflush(fd_, TCIFLUSH); }
    bool hung_up() const { return hung_up_; }

    // Sends ESC every 10 ms, as the tool does after a reset, until the
    // module prompts or the timeout passes; true once prompting was seen.
    bool catch_bootloader(qpsim::Simulator& sim, std::chrono::milliseconds timeout = 5s)
    {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            write("\x1b");
            if (sim.in_bootloader())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

private:
    bool wait(short events, std::chrono::milliseconds timeout)
    {
        pollfd p{fd_, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (r > 0 && (p.revents & (POLLHUP | POLLERR)))
            hung_up_ = true;
        return r > 0;
    }
    bool read_some(std::string& got, std::chrono::milliseconds timeout, size_t limit = 4096)
    {
        if (!wait(POLLIN, timeout))
            return false;
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, std::min(limit, sizeof buffer));
        if (n > 0) {
            got.append(buffer, static_cast<size_t>(n));
            return true;
        }
        if (n == 0 || (n < 0 && errno != EAGAIN))
            hung_up_ = true;
        return false;
    }

    int fd_ = -1;
    bool hung_up_ = false;
};

// A fresh folder for one test's link, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "simtest.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A simulator on its own link with the test's end of the line open.
class SimFixture : public ::testing::Test {
protected:
    void launch(qpsim::Options options, int rate = 115200)
    {
        firmware_ = options.firmware;
        sim_ = std::make_unique<qpsim::Simulator>(std::move(options));
        ASSERT_TRUE(sim_->start(dir_.path()));
        ASSERT_TRUE(line_.open(sim_->device_link(), rate));
    }
    // Restarts the module, drops what came before the restart and returns
    // what follows, up to the end of the firmware's banner.
    std::string boot_firmware()
    {
        restart();
        return line_.read_until(firmware_ == qpsim::Firmware::rtthread ? "msh />" : "ready\r\n", 5s);
    }
    void restart()
    {
        const int before = sim_->reset_count();
        sim_->reset();
        const auto end = Clock::now() + 5s;
        while (sim_->reset_count() == before && Clock::now() < end)
            std::this_thread::sleep_for(1ms);
        line_.discard();
    }
    // Restarts into the bootloader's download mode; true once it prompts.
    bool enter_bootloader()
    {
        restart();
        return line_.catch_bootloader(*sim_);
    }
    // An AT command and the reply up to its empty line.
    std::string at(const std::string& command)
    {
        line_.write(command + "\r");
        return line_.read_until("\r\n\r\n", 3s);
    }
    void TearDown() override
    {
        line_.close();
        if (sim_)
            sim_->stop();
    }

    TempDir dir_;
    qpsim::Firmware firmware_ = qpsim::Firmware::w60x;
    std::unique_ptr<qpsim::Simulator> sim_;
    TestLine line_;
};

} // namespace simtest
