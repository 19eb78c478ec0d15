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

#include "app/terminal_safe.h"
#include "files/left_behind.h"
#include "serial/port_diagnosis.h"
#include "serial/port_names.h"

namespace {

// The links are ttyS<k>: COM k+1, below the USB adapters' numbers.
constexpr int link_slots = 100;

// What a signal handler removes before the signal ends the program: the
// links and the folder of the one device folder that exists, the folder as
// a plain path and the links by their numbers (only async-signal-safe
// calls reach them). Process-wide because the handler must reach them.
char folder_to_remove[PATH_MAX];
volatile sig_atomic_t link_made[link_slots];
volatile sig_atomic_t armed = 0;

// The signals whose default action ends the program; those the program
// ignores or handles itself (a headless run's stop signals) are left alone.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
                                  SIGILL,  SIGABRT, SIGBUS,  SIGFPE,    SIGSEGV, SIGSYS,  SIGTRAP};
static_assert(std::size(ending_signals) == DeviceFolder::signal_count);

// The link's path "<folder>/ttyS<k>" into to, with plain byte copies.
void link_path(char (&to)[PATH_MAX], int k)
{
    std::size_t n = 0;
    while (folder_to_remove[n] != '\0' && n + 1 < sizeof to) to[n] = folder_to_remove[n], ++n;
    char name[8] = {'/', 't', 't', 'y', 'S'};
    std::size_t m = 5;
    if (k >= 10) name[m++] = static_cast<char>('0' + k / 10);
    name[m++] = static_cast<char>('0' + k % 10);
    for (std::size_t i = 0; i < m && n + 1 < sizeof to; ++i) to[n++] = name[i];
    to[n] = '\0';
}

void remove_folder_and_end(int sig)
{
    if (armed) {
        char path[PATH_MAX];
        for (int k = 0; k < link_slots; ++k) {
            if (!link_made[k]) continue;
            link_path(path, k);
            unlink(path);
        }
        rmdir(folder_to_remove);
        armed = 0;
    }
    // Ends the program as the signal would have: raised again for one
    // sent, faulting again on return for a fault.
    signal(sig, SIG_DFL);
    raise(sig);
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
        std::error_code ec;
        for (const auto& link : std::filesystem::directory_iterator(path, ec)) std::filesystem::remove(link.path(), ec);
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
    remove();
}

void DeviceFolder::remove()
{
    if (dir_.empty()) return;
    if (had_folders_)
        setenv("QUELLPORT_DEVICES", old_folders_.c_str(), 1);
    else
        unsetenv("QUELLPORT_DEVICES");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
    armed = 0;
    unhook_ending_signals();
}

void DeviceFolder::hook_ending_signals()
{
    for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
        struct sigaction now {};
        hooked_[i] = sigaction(ending_signals[i], nullptr, &now) == 0 && now.sa_handler == SIG_DFL &&
                     !(now.sa_flags & SA_SIGINFO);
        if (!hooked_[i]) continue;
        struct sigaction action {};
        action.sa_handler = remove_folder_and_end;
        sigemptyset(&action.sa_mask);
        sigaction(ending_signals[i], &action, &old_actions_[i]);
    }
}

void DeviceFolder::unhook_ending_signals()
{
    for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
        if (hooked_[i]) sigaction(ending_signals[i], &old_actions_[i], nullptr);
        hooked_[i] = false;
    }
}

int DeviceFolder::com_of(const std::string& port)
{
    std::vector<int> coms = coms_of({port});
    return coms.empty() ? 0 : coms.front();
}

std::vector<int> DeviceFolder::coms_of(const std::vector<std::string>& ports)
{
    // COM names first: the links take numbers that none of them names.
    std::vector<int> coms(ports.size(), 0);
    std::vector<bool> named(link_slots, false);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].rfind("COM", 0) != 0) continue;
        coms[i] = parse_com_name(ports[i]);
        if (coms[i] == 0) {
            std::fprintf(stderr, "%s: not a COM name: %s\n", program_.c_str(), terminal_safe(ports[i]).c_str());
            return {};
        }
        if (coms[i] <= link_slots) named[static_cast<std::size_t>(coms[i] - 1)] = true;
    }
    int k = 0;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (coms[i] != 0) continue;
        std::error_code ec;
        std::filesystem::path device = std::filesystem::canonical(ports[i], ec);
        struct stat st {};
        if (ec || stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
            std::fprintf(stderr, "%s: not a serial device: %s\n", program_.c_str(), terminal_safe(ports[i]).c_str());
            return {};
        }
        while (k < link_slots && named[static_cast<std::size_t>(k)]) ++k;
        if (k == link_slots || !publish(device, k, ports[i])) return {};
        coms[i] = ++k;
    }
    return coms;
}

bool DeviceFolder::make_folder(const std::string& port)
{
    std::error_code ec;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (ec) temporary = "/tmp";
    remove_left_behind_folders(temporary.string());
    std::string templ = temporary / name_for_this_process(given_port_folder_prefix);
    // Hooked before the folder exists, and held back while it is made and
    // its path handed to the handler: a signal in between would find the
    // folder but not its name.
    hook_ending_signals();
    sigset_t ending{}, before{};
    sigemptyset(&ending);
    for (int sig : ending_signals) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    const bool made = mkdtemp(templ.data()) != nullptr;
    const int error = errno;
    if (made) {
        dir_ = templ;
        for (auto& made_link : link_made) made_link = 0;
        if (!armed && copy_path(folder_to_remove, dir_.string())) armed = 1;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!made) {
        std::fprintf(stderr, "%s: cannot make a folder for %s: mkdtemp: %s\n", program_.c_str(), terminal_safe(port).c_str(),
                     std::strerror(error));
        unhook_ending_signals();
        return false;
    }
    if (const char* old = std::getenv("QUELLPORT_DEVICES")) {
        had_folders_ = true;
        old_folders_ = old;
    }
    // In front of the caller's folders, which still hold the COM names given.
    const std::string folders = had_folders_ ? dir_.string() + ":" + old_folders_ : dir_.string() + ":/dev";
    if (setenv("QUELLPORT_DEVICES", folders.c_str(), 1) != 0) {
        std::fprintf(stderr, "%s: cannot publish %s: setenv: %s\n", program_.c_str(), terminal_safe(port).c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool DeviceFolder::publish(const std::filesystem::path& device, int k, const std::string& port)
{
    if (dir_.empty() && !make_folder(port)) return false;
    // Marked first: a signal right after the link is made still finds it.
    link_made[k] = 1;
    std::error_code ec;
    std::filesystem::create_symlink(device, dir_ / ("ttyS" + std::to_string(k)), ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot publish %s: %s\n", program_.c_str(), terminal_safe(port).c_str(), ec.message().c_str());
        return false;
    }
    return true;
}
