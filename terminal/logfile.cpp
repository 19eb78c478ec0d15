#include "terminal/logfile.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/control_ids.h"
#include "core/state.h"

extern char** environ;

namespace save_state {
// A stamp is due before the next byte written. Process-wide and not reset
// when a log opens: a log that ended inside a line continues that line in
// the next one.
int tm = 1;
}  // namespace save_state

namespace {
constexpr const char* log_folder = "logs";

void write_bytes(std::FILE* fp, const unsigned char* data, int len)
{
    if (len > 0) std::fwrite(data, 1, static_cast<std::size_t>(len), fp);
}

std::string working_folder()
{
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

// Starts the desktop's opener on path, no shell in between. A thread of its
// own waits for it, because the opener may stay until the program it started
// ends and the UI thread must not wait for that. The program ignores SIGPIPE,
// and an ignored signal stays ignored across exec: the opener and the file
// browser it starts get the default back.
void show_in_file_browser(const std::string& path)
{
    char opener[] = "xdg-open";
    std::string arg = path;
    char* argv[] = {opener, arg.data(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, opener, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "xdg-open: %s\n", std::strerror(rc));
        return;
    }
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}
}  // namespace

std::string log_file_name(int comnum)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s/w600_com%d.log", log_folder, comnum);
    return name;
}

bool open_log(Window& window, int comnum)
{
    mkdir(log_folder, 0777);
    bool append = window.check_state(idc::append_log) == BST_CHECKED;
    logfp = std::fopen(log_file_name(comnum).c_str(), append ? "a+e" : "w+e");
    if (!logfp) window.set_text(idc::status, "创建日志文件失败!");
    return logfp != nullptr;
}

void close_log()
{
    if (!logfp) return;
    std::fclose(logfp);
    logfp = nullptr;
}

namespace {
// "<YYYY.MM.DD hh:mm:ss." of one second of local time. Formatting the
// calendar time costs more than the rest of a line's log write, and a busy
// console writes hundreds of lines a second: the prefix is made once per
// second. One cache per thread, since only the monitor thread writes logs.
struct StampPrefix {
    std::time_t second = -1;
    char text[32] = {};
    int length = 0;
};

const StampPrefix& stamp_prefix(std::time_t second)
{
    thread_local StampPrefix cached;
    if (cached.second != second) {
        std::tm local{};
        localtime_r(&second, &local);
        cached.length = std::snprintf(cached.text, sizeof cached.text, "<%04d.%02d.%02d %02d:%02d:%02d.",
                                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                      local.tm_min, local.tm_sec);
        cached.second = second;
    }
    return cached;
}

// The microseconds in six digits, "> " behind them.
int write_micros(char* out, long micros)
{
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<char>('0' + micros % 10);
        micros /= 10;
    }
    out[6] = '>';
    out[7] = ' ';
    return 8;
}
}  // namespace

int print_tm2file(std::FILE* fp)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const StampPrefix& prefix = stamp_prefix(now.tv_sec);
    char stamp[sizeof prefix.text + 8];
    std::memcpy(stamp, prefix.text, static_cast<std::size_t>(prefix.length));
    const int length = prefix.length + write_micros(stamp + prefix.length, now.tv_nsec / 1000);
    return static_cast<int>(std::fwrite(stamp, 1, static_cast<std::size_t>(length), fp));
}

int save2logfile(std::FILE* fp, const unsigned char* data, int len)
{
    if (len <= 0) return std::fflush(fp);
    if (save_state::tm) {
        print_tm2file(fp);
        save_state::tm = 0;
    }
    int start = 0;
    for (int i = 0; i < len; ++i) {
        if (data[i] != '\n') continue;
        write_bytes(fp, data + start, i + 1 - start);
        start = i + 1;
        if (i == len - 1)
            save_state::tm = 1;
        else
            print_tm2file(fp);
    }
    write_bytes(fp, data + start, len - start);
    return std::fflush(fp);
}

void open_logfile(Window& window)
{
    int n = comnum;
    if (n < 1) {
        window.set_text(idc::status, "打开日志前需先绑定串口！");
        return;
    }
    show_in_file_browser(working_folder() + "/" + log_file_name(n));
}

void open_logdir(Window&)
{
    show_in_file_browser(working_folder() + "/" + log_folder);
}
