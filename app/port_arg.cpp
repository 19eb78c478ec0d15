#include "app/port_arg.h"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/left_behind.h"
#include "serial/port_diagnosis.h"
#include "serial/port_names.h"

namespace {

constexpr char link_name[] = "ttyS0";  // COM1

// What a signal handler removes before the signal ends the program: the
// link and the folder of the one device folder that exists, as plain
// paths (only async-signal-safe calls reach them).
char folder_to_remove[PATH_MAX];
char link_to_remove[PATH_MAX];
volatile sig_atomic_t armed = 0;

// The signals whose default action ends the program; those the program
// ignores or handles itself are left alone.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
                                  SIGILL,  SIGABRT, SIGBUS,  SIGFPE,  SIGSEGV,   SIGSYS,  SIGTRAP};
struct sigaction old_actions[std::size(ending_signals)];
bool hooked[std::size(ending_signals)];

void remove_folder_and_end(int sig)
{
    if (armed) {
        unlink(link_to_remove);
        rmdir(folder_to_remove);
        armed = 0;
    }
    // Ends the program as the signal would have: raised again for one
    // sent, faulting again on return for a fault.
    signal(sig, SIG_DFL);
    raise(sig);
}

void hook_ending_signals()
{
    for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
        struct sigaction now {};
        hooked[i] = sigaction(ending_signals[i], nullptr, &now) == 0 && now.sa_handler == SIG_DFL &&
                    !(now.sa_flags & SA_SIGINFO);
        if (!hooked[i]) continue;
        struct sigaction action {};
        action.sa_handler = remove_folder_and_end;
        sigemptyset(&action.sa_mask);
        sigaction(ending_signals[i], &action, &old_actions[i]);
    }
}

void unhook_ending_signals()
{
    for (std::size_t i = 0; i < std::size(ending_signals); ++i)
        if (hooked[i]) sigaction(ending_signals[i], &old_actions[i], nullptr);
}

bool copy_path(char (&to)[PATH_MAX], const std::string& from)
{
    if (from.size() >= sizeof to) return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

// The folders of runs that were killed outright: only this user's, and
// only a link in them, which is all a device folder holds.
void remove_left_behind_folders(const std::string& temporary_folder)
{
    DIR* dir = opendir(temporary_folder.c_str());
    if (!dir) return;
    std::vector<std::string> left;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        const std::string path = temporary_folder + "/" + entry->d_name;
        struct stat st {};
        if (!name.starts_with(given_port_folder_prefix) || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        // An unnumbered folder is an earlier build's, maybe of a run that
        // goes on: the system's cleaning of the temporary folder takes it.
        if (is_left_behind(path, name, given_port_folder_prefix).value_or(false)) left.push_back(path);
    }
    closedir(dir);
    for (const std::string& path : left) {
        unlink((path + "/" + link_name).c_str());
        rmdir(path.c_str());
    }
}
}  // namespace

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
    armed = 0;
    unhook_ending_signals();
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
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (ec) temporary = "/tmp";
    remove_left_behind_folders(temporary.string());
    return publish(temporary / name_for_this_process(given_port_folder_prefix), device, port);
}

int DeviceFolder::publish(std::string templ, const std::filesystem::path& device, const std::string& port)
{
    // Hooked before the folder exists, and held back while it is made and
    // its path handed to the handler: a signal in between would find the
    // folder but not its name.
    if (!armed) hook_ending_signals();
    sigset_t ending{}, before{};
    sigemptyset(&ending);
    for (int sig : ending_signals) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    const bool made = mkdtemp(templ.data()) != nullptr;
    const int error = errno;
    if (made) {
        dir_ = templ;
        if (!armed && copy_path(folder_to_remove, dir_.string()) && copy_path(link_to_remove, (dir_ / link_name).string()))
            armed = 1;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!made) {
        std::fprintf(stderr, "%s: cannot make a folder for %s: mkdtemp: %s\n", program_.c_str(), port.c_str(),
                     std::strerror(error));
        unhook_ending_signals();
        return 0;
    }
    if (const char* old = std::getenv("QUELLPORT_DEVICES")) {
        had_folders_ = true;
        old_folders_ = old;
    }
    std::error_code ec;
    std::filesystem::create_symlink(device, dir_ / link_name, ec);
    if (ec || setenv("QUELLPORT_DEVICES", dir_.c_str(), 1) != 0) {
        std::fprintf(stderr, "%s: cannot publish %s: %s\n", program_.c_str(), port.c_str(), ec.message().c_str());
        return 0;
    }
    return 1;
}
