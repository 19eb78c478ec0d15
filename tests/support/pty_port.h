// A real pseudo-terminal published as a serial device: the slave side is
// linked as tty<family><k> in a fresh folder named by QUELLPORT_DEVICES, so
// that the port list and every open find it as a COM port; the test plays
// the module on the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quellport-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class PtyPort {
public:
    // name: the device name to publish, e.g. "ttyS4" (COM5).
    explicit PtyPort(std::string name = "ttyS4") : link_(dir_.path() + "/" + name)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        char slave[128];
        if (ptsname_r(master_, slave, sizeof slave) != 0) throw std::runtime_error("ptsname_r failed");
        slave_path_ = slave;
        if (symlink(slave, link_.c_str()) != 0) throw std::runtime_error("symlink failed");
        setenv("QUELLPORT_DEVICES", dir_.path().c_str(), 1);
    }
    ~PtyPort() { unplug(); }
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    const std::string& folder() const { return dir_.path(); }
    const std::string& link() const { return link_; }
    const std::string& slave_path() const { return slave_path_; }
    int master() const { return master_; }

    // The module sends bytes.
    void send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            ssize_t n = write(master_, bytes.data(), bytes.size());
            if (n <= 0) throw std::runtime_error("write to the pseudo-terminal failed");
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // What the port sent, waiting until count bytes came or the time is up.
    std::string receive(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        std::string out;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (out.size() < count) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    // The module goes away: the master closes, the slave reads fail.
    void unplug()
    {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

    // The module goes away for good: the master closes and the link leads
    // to a device that no one makes again, as the system hands a closed
    // pseudo-terminal's number to the next one opened. Where it leads now.
    std::string unplug_for_good()
    {
        unplug();
        const std::string gone = dir_.path() + "/unplugged";
        if (::unlink(link_.c_str()) != 0 || symlink(gone.c_str(), link_.c_str()) != 0)
            throw std::runtime_error("cannot move the link");
        return gone;
    }

private:
    TempDir dir_;
    std::string link_;
    std::string slave_path_;
    int master_ = -1;
};
