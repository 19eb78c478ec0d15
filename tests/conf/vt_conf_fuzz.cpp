// The key-file store on arbitrary file contents: the reader never writes
// past its 256-character output and returns a value that holds no line
// feed; a write that fails leaves the file byte for byte as it was, and no
// call leaves a temporary file behind.
#include "conf/vt_conf.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A fresh folder, in memory where possible since every write flushes to
// disk; it is empty between runs and removed at exit.
const std::string& folder()
{
    static const std::string path = [] {
        std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/qp_fuzz_XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) abort();
        return pattern;
    }();
    static const int removed_at_exit = atexit([] { rmdir(path.c_str()); });
    (void)removed_at_exit;
    return path;
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int entry_count(const std::string& path)
{
    int n = 0;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

const char* const sections[] = {"ATCOMMAND", "S", "", nullptr};
const char* const keys[] = {"ATCMD_40035", "k", ""};
const char* const values[] = {"AT", "", "AT+RST\r", "x=y"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string path = folder() + "/quellport.conf";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    const char* section = sections[choice % 4];
    const char* key = keys[(choice / 4) % 3];
    auto out = std::make_unique<char[]>(256);
    if (vt_conf_get_key_4str(path.c_str(), section, key, out.get()) == 0 && std::strchr(out.get(), '\n')) abort();

    int written = vt_conf_set_key_4str(path.c_str(), section, key, values[(choice / 12) % 4]);
    if (written != 0 && written != -1) abort();
    if (written == -1 && read_all(path) != text) abort();
    if (entry_count(folder()) != 1) abort();
    unlink(path.c_str());
    return 0;
}
