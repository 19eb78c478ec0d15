#include "app/working_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "conf/file_replace.h"
#include "conf/vt_conf.h"

namespace {
// The shipped key file holds 20 short commands; anything much larger is not it.
constexpr std::streamsize shipped_conf_limit = 1 << 20;

// Call it straight after the failure, since a later call may overwrite errno.
std::string reason(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// mkdir -p with owner-only access for the folders it makes.
bool make_folders(const std::string& folder)
{
    // Starting at 1 skips a leading slash, whose empty part would make mkdir fail.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // EEXIST also comes for a plain file, so the full path must prove to be a directory.
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool read_shipped(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    char buffer[4096];
    std::streamsize total = 0;
    // The last, short read fails but still leaves gcount bytes to keep.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        total += in.gcount();
        if (total > shipped_conf_limit) return false;
        out.write(buffer, in.gcount());
    }
    text = out.str();
    return true;
}
}  // namespace

std::string desktop_working_folder()
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/') return std::string(data_home) + "/quellport";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/quellport";
    return "";
}

bool uses_desktop_working_folder(bool from_desktop)
{
    return from_desktop || access(key_file_name, F_OK) != 0;
}

std::string shipped_conf_path()
{
    std::error_code error;
    const std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || path.empty()) return "";
    std::size_t bin = path.rfind('/');
    std::size_t prefix = bin == std::string::npos || bin == 0 ? std::string::npos : path.rfind('/', bin - 1);
    if (prefix == std::string::npos) return "";
    return path.substr(0, prefix) + "/share/quellport/" + key_file_name;
}

std::string enter_working_folder(const std::string& folder, const std::string& shipped_conf)
{
    if (folder.empty()) return "no home folder to work in (HOME is not set)";
    if (!make_folders(folder)) return reason("cannot make the folder", folder);
    const std::string conf = folder + "/" + key_file_name;
    std::string text;
    if (access(conf.c_str(), F_OK) != 0 && read_shipped(shipped_conf, text) &&
        replace_file_contents(conf.c_str(), text, 0644) != 0)
        return reason("cannot write", conf);
    // Comes last because relative paths above resolve against the old directory.
    if (chdir(folder.c_str()) != 0) return reason("cannot work in", folder);
    return "";
}
