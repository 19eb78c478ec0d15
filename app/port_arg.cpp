#include "app/port_arg.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "serial/port_names.h"

bool parse_int(const char* text, int low, int high, int& out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

DeviceFolder::~DeviceFolder()
{
    if (dir_.empty()) return;
    if (had_folders_)
        setenv("QUELLPORT_DEVICES", old_folders_.c_str(), 1);
    else
        unsetenv("QUELLPORT_DEVICES");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

int DeviceFolder::com_of(const std::string& port)
{
    if (port.rfind("COM", 0) == 0) {
        if (int n = parse_com_name(port); n > 0) return n;
        std::fprintf(stderr, "%s: not a COM name: %s\n", program_.c_str(), port.c_str());
        return 0;
    }
    std::error_code ec;
    std::filesystem::path device = std::filesystem::canonical(port, ec);
    struct stat st {};
    if (ec || stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        std::fprintf(stderr, "%s: not a serial device: %s\n", program_.c_str(), port.c_str());
        return 0;
    }
    char templ[] = "/tmp/quellport-port-XXXXXX";
    if (!mkdtemp(templ)) {
        std::fprintf(stderr, "%s: mkdtemp: %s\n", program_.c_str(), std::strerror(errno));
        return 0;
    }
    dir_ = templ;
    if (const char* old = std::getenv("QUELLPORT_DEVICES")) {
        had_folders_ = true;
        old_folders_ = old;
    }
    std::filesystem::create_symlink(device, dir_ / "ttyS0", ec);
    if (ec || setenv("QUELLPORT_DEVICES", dir_.c_str(), 1) != 0) {
        std::fprintf(stderr, "%s: cannot publish %s: %s\n", program_.c_str(), port.c_str(), ec.message().c_str());
        return 0;
    }
    return 1;
}
