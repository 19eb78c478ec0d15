/*
 * Turns COM numbers into device names and back through one table of prefix blocks, and finds the
 * devices by trying a name in each configured folder. The lookup of a path and the port list share
 * the same filter, is_listed, so that a port offered by the list is also found when it is opened.
 * The lookup of a bare entry skips that filter on purpose, to find links that lead nowhere.
 * Nothing is cached: each call reads the environment and the folders again.
 */
#include "serial/port_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

namespace {
// Each family has a block of COM numbers of its own, so a number names one
// device whatever else is attached.
struct Family {
    std::string_view prefix;
    int first_com;  // COM number of index 0
    int count;      // indexes that fit the block
};
constexpr Family families[] = {
    {"ttyS", 1, 100},
    {"ttyUSB", 101, 100},
    {"ttyACM", 201, 100},
};

// A decimal index without sign or leading zero, so that the name formed back
// from its COM number is the same name.
int parse_index(std::string_view digits)
{
    // Three digits keep the value below 1000, so it cannot overflow; the caller still checks it
    // against the block.
    if (digits.empty() || digits.size() > 3) return -1;
    // "ttyS05" would otherwise become COM6, whose name formed back is "ttyS5".
    if (digits.size() > 1 && digits[0] == '0') return -1;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::vector<std::string> device_folders()
{
    const char* env = std::getenv("QUELLPORT_DEVICES");
    std::string_view list = env && *env ? env : "/dev";
    std::vector<std::string> folders;
    // Empty items are skipped: "/a::/b" gives two folders, and a list of colons alone gives none.
    while (!list.empty()) {
        std::size_t colon = list.find(':');
        std::string_view item = list.substr(0, colon);
        if (!item.empty()) folders.emplace_back(item);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return folders;
}

// The name of COM n's device in any folder, empty for a number outside the blocks.
std::string device_name(int comnum)
{
    for (const Family& f : families) {
        // COM205 gives index 204 for ttyS and 104 for ttyUSB, both too large, then 4 for ttyACM:
        // "ttyACM4". Zero and negative numbers give a negative index everywhere.
        int index = comnum - f.first_com;
        if (index >= 0 && index < f.count) return std::string(f.prefix) + std::to_string(index);
    }
    return {};
}

bool is_character_device(const std::string& path, struct stat* st)
{
    // stat follows links, so a link to a character device counts and st describes its target.
    return stat(path.c_str(), st) == 0 && S_ISCHR(st->st_mode);
}

// The serial core reports in sysfs the UART type of every 8250 port; 0 means
// that the port was reserved without a UART behind it. Devices without that
// record (pseudo-terminals, USB adapters) are real ports.
bool driver_reports_no_uart(dev_t device)
{
    std::string record = "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                         std::to_string(minor(device)) + "/type";
    std::ifstream in(record);
    int type = -1;
    // The extraction is tested before the value, since a failed parse can itself leave 0 in type.
    return in >> type && type == 0;
}

bool is_listed(const std::string& name, const std::string& path)
{
    struct stat st {};
    if (!is_character_device(path, &st)) return false;
    return name.rfind("ttyS", 0) != 0 || !driver_reports_no_uart(st.st_rdev);
}
}  // namespace

int com_number_of(const std::string& name)
{
    for (const Family& f : families) {
        if (name.size() <= f.prefix.size() || name.compare(0, f.prefix.size(), f.prefix) != 0) continue;
        int index = parse_index(std::string_view(name).substr(f.prefix.size()));
        // "ttyUSB7" gives 101 + 7 = 108; "ttyS100" parses but lies outside its block and ends as
        // 0.
        if (index >= 0 && index < f.count) return f.first_com + index;
    }
    return 0;
}

std::string com_device_name(int comnum)
{
    return device_name(comnum);
}

std::string com_device_path(int comnum)
{
    std::string name = device_name(comnum);
    if (name.empty()) return {};
    for (const std::string& folder : device_folders()) {
        std::string path = folder + "/" + name;
        // An entry that fails the filter does not end the search, so a dangling link in one folder
        // does not hide a device in a later one.
        if (is_listed(name, path)) return path;
    }
    return {};
}

std::optional<std::vector<SerialDevice>> list_serial_devices()
{
    std::vector<SerialDevice> devices;
    std::set<int> seen;
    bool any_folder = false;
    for (const std::string& folder : device_folders()) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) continue;
        any_folder = true;
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
        // The names were copied first, because a dirent may be overwritten by the next readdir and
        // does not outlive closedir.
        closedir(dir);
        for (const std::string& name : names) {
            int comnum = com_number_of(name);
            if (comnum == 0 || seen.count(comnum)) continue;
            std::string path = folder + "/" + name;
            if (!is_listed(name, path)) continue;
            // Marked only after the filter has passed, so that an unusable entry leaves its number
            // free for a later folder.
            seen.insert(comnum);
            devices.push_back({comnum, path});
        }
    }
    // An empty list means that a folder was read but held no port.
    if (!any_folder) return std::nullopt;
    return devices;
}

std::string com_device_entry(int comnum)
{
    std::string name = device_name(comnum);
    if (name.empty()) return {};
    for (const std::string& folder : device_folders()) {
        std::string path = folder + "/" + name;
        struct stat st {};
        // lstat looks at the entry itself and so succeeds on a dangling link, where stat would
        // fail.
        if (lstat(path.c_str(), &st) == 0) return path;
    }
    return {};
}

std::string stable_device_name(const std::string& path)
{
    struct stat device {};
    if (!is_character_device(path, &device)) return {};
    const char* env = std::getenv("QUELLPORT_BY_ID");
    const std::string folder = env && *env ? env : "/dev/serial/by-id";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return {};
    std::string least;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string link = folder + "/" + entry->d_name;
        struct stat st {};
        // Device numbers are compared, not paths, so it does not matter through which link path
        // was given. The least name is kept because readdir has no fixed order.
        if (is_character_device(link, &st) && st.st_rdev == device.st_rdev && (least.empty() || link < least))
            least = link;
    }
    closedir(dir);
    return least;
}

std::string describe_device(const std::string& path)
{
    std::string text = path;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    // On an error, such as a dangling link, the text keeps the bare entry.
    if (!error && target.string() != path) text += " -> " + target.string();
    std::string stable = stable_device_name(path);
    if (!stable.empty()) text += "\n" + stable;
    return text;
}

std::string com_name(int comnum)
{
    return "COM" + std::to_string(comnum);
}

int parse_com_name(std::string_view name)
{
    constexpr std::string_view head = "COM";
    constexpr int largest = 9999;
    if (name.substr(0, head.size()) != head || name.size() == head.size()) return 0;
    int n = 0;
    for (char c : name.substr(head.size())) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
        // Checked at each digit, so n never exceeds 99999 before the return and a long text cannot
        // overflow it. Leading zeros are accepted: "COM007" gives 7.
        if (n > largest) return 0;
    }
    return n;
}
