#include "files/left_behind.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// When process pid started, in seconds since the epoch; nothing when no
// such process runs. Field 22 of /proc/<pid>/stat is its start in clock
// ticks after boot, the line btime of /proc/stat the boot.
std::optional<double> process_start(long pid)
{
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat_file, line)) return std::nullopt;
    // The name in parentheses may hold blanks and parentheses itself.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(name_end + 1));
    std::string field;
    constexpr int fields_before_start = 19;  // state (field 3) to field 21
    for (int i = 0; i < fields_before_start; ++i) fields >> field;
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    std::ifstream system_stat("/proc/stat");
    std::string key;
    long long boot = -1;
    while (system_stat >> key)
        if (key == "btime" && system_stat >> boot) break;
    if (boot < 0) return std::nullopt;
    return static_cast<double>(boot) + static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
}  // namespace

std::string name_for_this_process(std::string_view prefix)
{
    return std::string(prefix) + std::to_string(getpid()) + "-XXXXXX";
}

std::optional<bool> is_left_behind(const std::string& path, std::string_view name, std::string_view prefix)
{
    name.remove_prefix(prefix.size());
    long pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end == name.data() + name.size() || *end != '-' || pid <= 0)
        return std::nullopt;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    const std::optional<double> started = process_start(pid);
    // The boot time is in whole seconds: a start this close to the entry's
    // time is not taken for a later one.
    constexpr double clock_slack = 2;
    return !started || *started > static_cast<double>(st.st_mtime) + clock_slack;
}
