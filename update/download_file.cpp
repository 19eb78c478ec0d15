#include "update/download_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "files/fd_io.h"
#include "files/regular_file.h"

namespace {

// The download files being written now. Closing the window ends the
// process with std::quick_exit (gui/run_app.cpp), which runs no destructor
// while the download goes on on its thread: the files are removed there.
// Never destroyed, as a detached download may still use it when the
// process ends.
struct CutDownloads {
    std::mutex lock;
    std::set<std::string> paths;
};

void remove_cut_downloads();

CutDownloads& cut_downloads()
{
    static CutDownloads* const files = [] {
        std::at_quick_exit(remove_cut_downloads);
        return new CutDownloads;
    }();
    return *files;
}

void remove_cut_downloads()
{
    CutDownloads& files = cut_downloads();
    std::lock_guard hold(files.lock);
    for (const std::string& path : files.paths) unlink(path.c_str());
}

void fail(const char* operation, const std::string& path, int error)
{
    std::fprintf(stderr, "quellport: update: cannot %s %s: %s\n", operation, path.c_str(), std::strerror(error));
}
}  // namespace

DownloadFile::~DownloadFile()
{
    if (fd_ < 0) return;
    forget_at_exit();
    if (!keep_ && unlink(path_.c_str()) != 0) fail("remove", path_, errno);
    close(fd_);
}

void DownloadFile::remove_at_exit()
{
    CutDownloads& files = cut_downloads();
    std::lock_guard hold(files.lock);
    files.paths.insert(exit_path_);
}

void DownloadFile::forget_at_exit()
{
    CutDownloads& files = cut_downloads();
    std::lock_guard hold(files.lock);
    files.paths.erase(exit_path_);
}

DownloadFile::Opened DownloadFile::open(const std::string& path)
{
    // No O_TRUNC: a file another check is writing stays whole until the
    // lock says it is free. No link is followed: a link in its place would
    // have the download written over the file it leads to.
    std::string why;
    const int fd = open_regular_file(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0644, why);
    if (fd < 0) {
        std::fprintf(stderr, "quellport: update: cannot create %s: %s\n", path.c_str(), why.c_str());
        return Opened::failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return Opened::busy;
        fail("lock", path, error);
        return Opened::failed;
    }
    fd_ = fd;
    path_ = path;
    exit_path_ = absolute_path();
    remove_at_exit();
    if (ftruncate(fd, 0) != 0) {
        fail("empty", path, errno);
        return Opened::failed;
    }
    return Opened::ok;
}

bool DownloadFile::write(std::string_view bytes)
{
    const IoResult r = write_all(fd_, bytes.data(), bytes.size());
    if (!r.ok()) fail("write", path_, r.error);
    return r.ok();
}

std::optional<std::string> DownloadFile::read_back(std::uint64_t size)
{
    struct stat st{};
    if (fstat(fd_, &st) != 0) {
        fail("look at", path_, errno);
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(st.st_size) != size) {
        std::fprintf(stderr, "quellport: update: %s holds %lld bytes, not the %llu received\n", path_.c_str(),
                     static_cast<long long>(st.st_size), static_cast<unsigned long long>(size));
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail("read back", path_, n == 0 ? EIO : errno);
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

void DownloadFile::keep()
{
    keep_ = true;
    forget_at_exit();
}

std::string DownloadFile::absolute_path() const
{
    std::unique_ptr<char, decltype(&free)> real(realpath(path_.c_str(), nullptr), free);
    return real ? std::string(real.get()) : path_;
}
