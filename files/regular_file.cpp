#include "files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
bool is_regular(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// An existing path that is not a regular file is refused before it is
// opened, so that a device is not driven by the open; what was opened is
// checked again, the path may have changed in between.
bool exists_as_other(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}
}  // namespace

int open_regular_file(const std::string& path, int flags, int mode, std::string& why)
{
    if (exists_as_other(path)) {
        why = not_regular_file;
        return -1;
    }
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A FIFO without a reader refuses a writer that will not wait (ENXIO).
        why = exists_as_other(path) ? not_regular_file : std::strerror(errno);
        return -1;
    }
    if (!is_regular(fd)) {
        close(fd);
        why = not_regular_file;
        return -1;
    }
    // Blocking again, as the caller's reads and writes expect.
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        why = std::string("cannot clear O_NONBLOCK: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}
