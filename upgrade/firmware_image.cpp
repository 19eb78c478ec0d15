/*
 * Loads a firmware file into memory and words the reasons for refusing one. Loading opens the
 * path, checks the open file and reads it under a size limit; the result carries a check value,
 * the system error if there was one, and the bytes only if all went well. The two text functions
 * turn that check into a message in two languages or a short English reason.
 */
#include "upgrade/firmware_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Reads fd to its end into bytes, at most limit + 1 bytes so that a file
// that grew after the size check is still seen to be too large.
bool read_whole(int fd, std::vector<std::uint8_t>& bytes, std::size_t limit, int& error)
{
    constexpr std::size_t piece = 64 * 1024;
    for (;;) {
        // With a limit of 10 and 10 bytes read, room is 1: one more byte proves the file too
        // large, and the caller refuses it.
        std::size_t room = limit + 1 - bytes.size();
        if (room == 0) return true;
        std::size_t at = bytes.size();
        bytes.resize(at + std::min(piece, room));
        ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
        // Cuts the buffer back to what was read; a failed read counts as 0 bytes. Shrinking
        // allocates nothing, so errno still holds the read's error below.
        bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0) return true;
    }
}

ImageCheck check_opened(int fd, FirmwareImage& image)
{
    struct stat info;
    // Asks the descriptor, not the path, so the checks and the read concern the same file even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        image.error = errno;
        return ImageCheck::unreadable;
    }
    if (!S_ISREG(info.st_mode)) return ImageCheck::not_a_file;
    // Refuses a large file before reading it; the check after the read catches one that has grown
    // since.
    if (static_cast<std::size_t>(info.st_size) > firmware_image_max) return ImageCheck::too_large;
    if (!read_whole(fd, image.bytes, firmware_image_max, image.error)) return ImageCheck::unreadable;
    if (image.bytes.empty()) return ImageCheck::empty;
    if (image.bytes.size() > firmware_image_max) return ImageCheck::too_large;
    return ImageCheck::ok;
}

}  // namespace

FirmwareImage load_firmware_image(const char* path)
{
    FirmwareImage image;
    if (path == nullptr || path[0] == '\0') return image;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, which is then refused as
    // not a regular file.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        image.error = errno;
        image.check = ImageCheck::unreadable;
        return image;
    }
    image.check = check_opened(fd, image);
    ::close(fd);
    // A failed or oversized read leaves bytes behind; dropping them means that bytes are present
    // only with ok.
    if (image.check != ImageCheck::ok) image.bytes = {};
    return image;
}

Text image_refusal_text(ImageCheck check)
{
    switch (check) {
    case ImageCheck::ok: return {};
    case ImageCheck::none: return {"请先选择固件文件!", "Choose a firmware file first!"};
    case ImageCheck::unreadable: return {"无法读取固件文件，未开始升级!", "Cannot read the firmware file, nothing was downloaded!"};
    case ImageCheck::not_a_file:
        return {"固件不是普通文件，未开始升级!", "The firmware is not a regular file, nothing was downloaded!"};
    case ImageCheck::empty: return {"固件文件为空，未开始升级!", "The firmware file is empty, nothing was downloaded!"};
    case ImageCheck::too_large:
        return {"固件文件超过2MB，未开始升级!", "The firmware file is larger than 2 MB, nothing was downloaded!"};
    }
    return {};
}

std::string image_refusal_reason(const FirmwareImage& image)
{
    switch (image.check) {
    case ImageCheck::ok: return {};
    case ImageCheck::none: return "no image given";
    // Needs the errno, which every path that sets unreadable stores first.
    case ImageCheck::unreadable: return std::strerror(image.error);
    case ImageCheck::not_a_file: return "not a regular file";
    case ImageCheck::empty: return "the file is empty";
    case ImageCheck::too_large: return "larger than 2 MiB, the largest flash of these modules";
    }
    return {};
}
