/*
 * Finds the running program's file and answers questions about a path: its size, its folder, and
 * whether a file can be created there.
 */
#include "update/program_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

std::string running_program_path()
{
    // Given no buffer, realpath allocates one with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&free)> real(realpath("/proc/self/exe", nullptr), free);
    return real ? std::string(real.get()) : std::string();
}

std::optional<std::uint64_t> regular_file_size(const std::string& path)
{
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::string folder_of(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/prog" the cut below would give an empty string.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool can_write_beside(const std::string& path)
{
    if (path.empty()) return false;
    // mkostemp replaces the X's in place, so unlink gets the real name.
    std::string probe = folder_of(path) + "/.quellport-probe-XXXXXX";
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}
