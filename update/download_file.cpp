#include "update/download_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

DownloadFile::~DownloadFile()
{
    if (fd_ < 0) return;
    if (!keep_) unlink(path_.c_str());
    close(fd_);
}

DownloadFile::Opened DownloadFile::open(const std::string& path)
{
    // No O_TRUNC: a file another check is writing stays whole until the
    // lock says it is free.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "quellport: update: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return Opened::failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? Opened::busy : Opened::failed;
    }
    fd_ = fd;
    path_ = path;
    if (ftruncate(fd, 0) != 0) {
        std::fprintf(stderr, "quellport: update: cannot empty %s: %s\n", path.c_str(), std::strerror(errno));
        return Opened::failed;
    }
    return Opened::ok;
}

bool DownloadFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::fprintf(stderr, "quellport: update: cannot write %s: %s\n", path_.c_str(), std::strerror(errno));
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> DownloadFile::read_back(std::uint64_t size)
{
    struct stat st{};
    if (fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

std::string DownloadFile::absolute_path() const
{
    std::unique_ptr<char, decltype(&free)> real(realpath(path_.c_str(), nullptr), free);
    return real ? std::string(real.get()) : path_;
}
