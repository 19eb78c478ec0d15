// Console cost of the serial terminal, beside CuteCom's in the same run.
//
// A feeder plays the module on a pseudo-terminal: realistic console lines
// (CR LF, one in ten an error or warning line wrapped in colour codes) at a
// fixed rate, whole lines at a time as a firmware prints them, written
// without blocking, so that bytes the reader does not take in time are lost. quellport's real main dialog (on the X
// server of the run) opens the port with colour and log on and shows the
// flood; then CuteCom, started with the same device, does the same. Printed
// per case (also with one filter window open on the console, and with the
// console's timestamps on, each beside the plain 200 000 B/s figure; and a
// 4 MB/s flood): the share of the rate that got through (1.000: it keeps up),
// the CPU in % of one core and in seconds per MB, and the memory.
//
// Run it through bench/console/run, which starts an X server without a
// screen (Xvfb) and installs CuteCom and xdotool (bench/console/setup).
//
// Usage: console_bench [seconds per case] [case]   (default 20 s, all cases;
//        a case is chosen by a word of its label, e.g. "hex")
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/control_ids.h"
#include "gui/filter_window.h"
#include "gui/log_view.h"
#include "gui/main_dialog.h"
#include "terminal/monitor.h"
#include "terminal/port_list.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr long line_rate = 200000;  // 2 000 000 baud, 10 bits a byte
constexpr long chatty_rate = 2000;  // a chatty module at 115200 baud
constexpr long flood_rate = 4000000;  // faster than any serial line: the pseudo-terminal's own pace
constexpr long long long_line_bytes = 5'000'000;

double seconds_since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// ---- the module: console text on a pseudo-terminal ------------------------

std::string console_text()
{
    std::string s;
    char line[160];
    for (int i = 0; i < 2000; ++i) {
        const unsigned long ms = 1000ul * 3600 + static_cast<unsigned long>(i) * 7;
        if (i % 10 == 3)
            std::snprintf(line, sizeof line, "\x1b[31m[%8lu] E/wifi: Error join failed, reason 15, retry %d\x1b[0m\r\n", ms, i);
        else if (i % 10 == 8)
            std::snprintf(line, sizeof line, "\x1b[33m[%8lu] W/heap: Warn low memory, free %d bytes\x1b[0m\r\n", ms, 20000 + i);
        else
            std::snprintf(line, sizeof line, "[%8lu] I/wifi: scan done, %d aps found, rssi -%d dBm, heap %d\r\n", ms, i % 17,
                          30 + i % 50, 70000 + i);
        s += line;
    }
    return s;
}

std::string text_without_line_end()
{
    std::string s;
    while (s.size() < 64 * 1024) s += "0123456789abcdefghijklmnopqrstuvwxyz ";
    return s;
}

class Feeder {
public:
    explicit Feeder(const std::string& link)
    {
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        slave_path_ = ttyname(slave);
        close(slave);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        fs::remove(link);
        fs::create_symlink(slave_path_, link);
        thread_ = std::thread([this] { run(); });
    }
    ~Feeder()
    {
        quit_ = true;
        if (thread_.joinable()) thread_.join();
        if (master_ >= 0) close(master_);
    }
    bool ok() const { return master_ >= 0; }
    const std::string& slave_path() const { return slave_path_; }

    // Writes text (cycled) at rate bytes per second until stop(), or until
    // limit bytes have been offered.
    void start(const std::string& text, long rate, long long limit = -1)
    {
        std::lock_guard lock(mutex_);
        text_ = text;
        rate_ = rate;
        limit_ = limit;
        offered_ = written_ = 0;
        credit_ = 0;
        last_ = Clock::now();
        all_offered_at_ = {};
    }
    void stop() { start({}, 0); }
    long long written()
    {
        std::lock_guard lock(mutex_);
        return written_;
    }
    bool offered_all()
    {
        std::lock_guard lock(mutex_);
        return limit_ >= 0 && offered_ >= limit_;
    }
    // When the last byte of a limited case was offered: the line's time,
    // not the moment the bench's UI thread looked.
    Clock::time_point offered_all_at()
    {
        std::lock_guard lock(mutex_);
        return all_offered_at_;
    }
    double cpu_seconds() const
    {
        timespec ts{};
        clock_gettime(clock_.load(), &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

private:
    void run()
    {
        pthread_setname_np(pthread_self(), "feeder");
        clockid_t c;
        pthread_getcpuclockid(pthread_self(), &c);
        clock_ = c;
        char sink[4096];
        while (!quit_) {
            while (read(master_, sink, sizeof sink) > 0) {
            }
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The line carries rate bytes a second: what the reader leaves in the
    // terminal's buffer holds back the next bytes, which are then lost. A
    // line hands its bytes over as they come, not in one burst after the
    // feeder's sleep: the bytes go in pieces of at most burst_bytes, and a
    // piece that finds the terminal full is lost only when the reader has
    // not made room in the time the piece takes on the line. A sleep of
    // this thread that ran long would otherwise pour more into a
    // pseudo-terminal (about 22 KB) than it holds, whoever reads it.
    static constexpr long long burst_bytes = 8 * 1024;
    // Waits without the lock: the bench's UI thread asks for the counts
    // meanwhile and must not stand still.
    bool room_within(long long bytes, std::unique_lock<std::mutex>& lock) const
    {
        pollfd p{master_, POLLOUT, 0};
        const int ms = static_cast<int>(std::ceil(1000.0 * static_cast<double>(bytes) / static_cast<double>(rate_)));
        lock.unlock();
        const bool room = poll(&p, 1, ms) > 0 && (p.revents & POLLOUT);
        lock.lock();
        return room;
    }
    void tick()
    {
        std::unique_lock lock(mutex_);
        if (rate_ <= 0 || text_.empty()) return;
        const auto now = Clock::now();
        // A second of the line at most: the time this thread waited for room
        // must not silently take bytes off the line.
        const double cap = static_cast<double>(rate_);
        credit_ = std::min(credit_ + std::chrono::duration<double>(now - last_).count() * static_cast<double>(rate_), cap);
        last_ = now;
        while (credit_ >= 1 && (limit_ < 0 || offered_ < limit_)) {
            long long n = static_cast<long long>(credit_);
            if (limit_ >= 0) n = std::min(n, limit_ - offered_);
            const std::size_t at = static_cast<std::size_t>(offered_ % static_cast<long long>(text_.size()));
            n = std::min<long long>({n, static_cast<long long>(text_.size() - at), burst_bytes});
            // Whole lines, as a firmware prints them, where the credit holds one.
            const std::size_t end = text_.rfind('\n', at + static_cast<std::size_t>(n) - 1);
            if (end != std::string::npos && end >= at) n = static_cast<long long>(end + 1 - at);
            else if (text_.find('\n') != std::string::npos) break;
            const ssize_t w = write(master_, text_.data() + at, static_cast<std::size_t>(n));
            if (w <= 0 && room_within(n, lock)) {
                if (rate_ <= 0 || text_.empty()) return;  // a new case began meanwhile
                continue;
            }
            if (w <= 0) {
                credit_ = 0;  // the line does not wait for the reader
                offered_ += n;
                break;
            }
            credit_ -= static_cast<double>(w);
            offered_ += w;
            written_ += w;
        }
        if (limit_ >= 0 && offered_ >= limit_ && all_offered_at_ == Clock::time_point{}) all_offered_at_ = Clock::now();
    }

    int master_ = -1;
    std::string slave_path_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<clockid_t> clock_{CLOCK_THREAD_CPUTIME_ID};
    std::mutex mutex_;
    std::string text_;
    long rate_ = 0;
    long long limit_ = -1, offered_ = 0, written_ = 0;
    double credit_ = 0;
    Clock::time_point last_;
    Clock::time_point all_offered_at_;
};

// ---- measuring ------------------------------------------------------------

long status_kib(pid_t pid, const char* key)
{
    std::ifstream in(pid == 0 ? "/proc/self/status" : "/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

double self_cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

double process_cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Context switches of one thread so far, voluntary and not.
long long thread_switches(const fs::path& task)
{
    std::ifstream in(task / "status");
    std::string line;
    long long n = 0;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            n += std::atoll(line.c_str() + line.find(':') + 1);
    return n;
}

struct ThreadUse {
    std::string name;
    double cpu = 0;  // seconds
    long long switches = 0;
};

// CPU seconds and context switches of each thread of this process, by
// thread id, with its name.
std::map<int, ThreadUse> thread_cpu()
{
    std::map<int, ThreadUse> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i == 14 || i == 15) ticks += std::atof(field.c_str());
        out[std::atoi(e.path().filename().c_str())] = {stat.substr(open + 1, close - open - 1),
                                                       ticks / static_cast<double>(sysconf(_SC_CLK_TCK)),
                                                       thread_switches(e.path())};
    }
    return out;
}

// "name n.n% m/s" for the threads that used CPU or were switched between
// two readings.
std::string thread_shares(const std::map<int, ThreadUse>& before, const std::map<int, ThreadUse>& after,
                          double elapsed)
{
    std::string out;
    for (const auto& [tid, v] : after) {
        const auto b = before.find(tid);
        const double used = v.cpu - (b == before.end() ? 0 : b->second.cpu);
        const long long switches = v.switches - (b == before.end() ? 0 : b->second.switches);
        if (used <= 0 && switches <= 0) continue;
        char item[96];
        std::snprintf(item, sizeof item, "  %s/%d %.1f%% %.0f/s", v.name.c_str(), tid, 100 * used / elapsed,
                      static_cast<double>(switches) / elapsed);
        out += item;
    }
    return out;
}

// Context switches of a process's threads so far, the feeder's own left
// out: the wake-ups the tool costs the system.
long long context_switches(pid_t pid)
{
    long long total = 0;
    std::error_code ec;
    const fs::path tasks = pid == 0 ? fs::path("/proc/self/task") : fs::path("/proc/" + std::to_string(pid) + "/task");
    for (const auto& e : fs::directory_iterator(tasks, ec)) {
        std::ifstream in(e.path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name != "feeder") total += thread_switches(e.path());
    }
    return total;
}

struct Figures {
    double ratio = 0;     // bytes through / (rate × time); -1 for idle
    double cpu_core = 0;  // % of one core
    double cpu_per_mb = 0;
    long rss_start = 0, rss_end = 0, rss_peak = 0;  // KiB
    double switches = 0;  // context switches a second
    std::string threads;  // CPU per thread of this process
};

void print_row(const char* label, const char* tool, const Figures& f)
{
    char ratio[16];
    if (f.ratio < 0) std::snprintf(ratio, sizeof ratio, "%s", "-");
    else std::snprintf(ratio, sizeof ratio, "%.3f", f.ratio);
    char per_mb[16];
    if (f.ratio < 0) std::snprintf(per_mb, sizeof per_mb, "%s", "-");
    else std::snprintf(per_mb, sizeof per_mb, "%.3f", f.cpu_per_mb);
    std::printf("%-34s %-10s %9s %9.2f %9s %8.1f %8.1f %8.1f %9.0f\n", label, tool, ratio, f.cpu_core, per_mb,
                static_cast<double>(f.rss_start) / 1024, static_cast<double>(f.rss_end) / 1024,
                static_cast<double>(f.rss_peak) / 1024, f.switches);
    std::fflush(stdout);
}

// Runs one case against a reader: cpu() reads its CPU seconds, rss(key) its
// memory, pump() lets the UI thread of the bench work meanwhile.
Figures measure(Feeder& feeder, const std::string& text, long rate, double seconds, long long limit,
                const std::function<double()>& cpu, const std::function<long(const char*)>& rss,
                const std::function<long long()>& switches, const std::function<void()>& pump)
{
    Figures f;
    f.rss_start = rss("VmRSS:");
    const long long switches0 = switches();
    const double cpu0 = cpu();
    const auto threads0 = thread_cpu();
    const auto t0 = Clock::now();
    feeder.start(text, rate, limit);
    while (limit >= 0 ? !feeder.offered_all() : seconds_since(t0) < seconds) pump();
    const double elapsed = seconds_since(t0);
    const double line_time = limit >= 0 ? std::chrono::duration<double>(feeder.offered_all_at() - t0).count() : elapsed;
    const long long bytes = feeder.written();
    const double used = cpu() - cpu0;
    f.switches = static_cast<double>(switches() - switches0) / elapsed;
    f.threads = thread_shares(threads0, thread_cpu(), elapsed);
    feeder.stop();
    f.rss_end = rss("VmRSS:");
    f.rss_peak = rss("VmHWM:");
    f.cpu_core = 100.0 * used / elapsed;
    f.ratio = rate > 0 ? static_cast<double>(bytes) / line_time / static_cast<double>(rate) : -1;
    f.cpu_per_mb = bytes > 0 ? used / (static_cast<double>(bytes) / 1e6) : 0;
    return f;
}

struct Case {
    const char* label;
    long rate;
    bool hex;
    bool long_line;
    bool filter = false;      // one filter window open on the console
    bool timestamps = false;  // the console's timestamps shown
};

const Case quellport_cases[] = {
    {"idle, port open", 0, false, false},
    {"2 000 B/s, colour and log", chatty_rate, false, false},
    {"200 000 B/s, colour and log", line_rate, false, false},
    {"200 000 B/s, hex view and log", line_rate, true, false},
    {"5 MB without a line end at 200 kB/s", line_rate, false, true},
    {"200 000 B/s, one filter window", line_rate, false, false, true, false},
    {"200 000 B/s, timestamps on", line_rate, false, false, false, true},
    {"4 MB/s flood, colour and log", flood_rate, false, false},
};
constexpr int plain_line_rate_case = 2;

// ---- quellport: the real dialog of this process ---------------------------

class Quellport {
public:
    // clock wakes the UI thread to look at the clock while it waits for a
    // state; a timed case stops it and wakes the thread once at its end, so
    // that no wake-up of the bench's own is counted as the tool's.
    Quellport(MainDialog& dialog, Feeder& feeder, QTimer& clock) : dialog_(dialog), feeder_(feeder), clock_(clock) {}

    // The UI thread sleeps until there is work, as in the program's event
    // loop; a slow timer in main() wakes it to look at the clock.
    static void pump() { QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

    template <typename Pred>
    static bool pump_until(Pred pred, double limit)
    {
        const auto t0 = Clock::now();
        while (!pred()) {
            if (seconds_since(t0) > limit) return false;
            pump();
        }
        return true;
    }

    bool run(const Case& c, double seconds, Figures& f)
    {
        fill_comlist(dialog_);
        dialog_.set_check(idc::save_log, BST_CHECKED);
        dialog_.set_check(idc::colour_log, BST_CHECKED);
        dialog_.set_check(idc::hex_show, c.hex ? BST_CHECKED : 0);
        dialog_.command(idc::clear_view);
        dialog_.set_text(idc::status, "");
        auto& console = *static_cast<LogView*>(dialog_.control(idc::log_view));
        console.set_timestamps(c.timestamps);
        // Errors are one line in ten of the console text.
        std::unique_ptr<FilterWindow> filter;
        if (c.filter) {
            filter.reset(console.open_filter());
            filter->set_pattern("Error", false);
        }
        ConsoleSession session(read_console_settings(dialog_, dialog_.console().front.rates));
        std::atomic<bool> ended{false};
        std::thread monitor([&] {
            pthread_setname_np(pthread_self(), "monitor");
            com_thread_entry(dialog_, session);
            ended = true;
        });
        const bool opened = pump_until([&] { return dialog_.text(idc::status) == "已打开串口！"; }, 10);
        if (opened) {
            pump_until([] { return false; }, 0.5);
            // The feeder's own thread runs in this process: its CPU is not quellport's.
            auto cpu = [this] { return self_cpu_seconds() - feeder_.cpu_seconds(); };
            auto rss = [](const char* key) { return status_kib(0, key); };
            auto switches = [] { return context_switches(0); };
            QTimer end;
            if (!c.long_line) {
                clock_.stop();
                // Precise: Qt rounds a coarse timer of 20 s or more to whole
                // seconds, which may end it before the case, and the UI
                // thread would then sleep for good.
                end.setTimerType(Qt::PreciseTimer);
                end.setSingleShot(true);
                end.start(static_cast<int>(seconds * 1000) + 5);
            }
            f = measure(feeder_, c.long_line ? text_without_line_end() : console_text(), c.rate, seconds,
                        c.long_line ? long_line_bytes : -1, cpu, rss, switches, pump);
            clock_.start();
        }
        session.share->comused = 0;
        pump_until([&] { return ended.load(); }, 10);
        monitor.join();
        console.set_timestamps(false);
        return opened;
    }

private:
    MainDialog& dialog_;
    Feeder& feeder_;
    QTimer& clock_;
};

// ---- CuteCom: its own process on the same display --------------------------

class CuteCom {
public:
    CuteCom(const std::string& root, const std::string& device) : home_(root + "/cutecom-home")
    {
        fs::create_directories(home_ + "/.config/CuteCom");
        std::ofstream conf(home_ + "/.config/CuteCom/CuteCom5.conf");
        conf << "[sessions]\n1\\BaudRate=2000000\n1\\DataBits=8\n1\\Device=" << device
             << "\n1\\FlowControl=0\n1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n1\\autoReconnect=false\n"
                "1\\name=Default\n1\\showCtrlCharacters=false\n1\\showTimestamp=false\nsize=1\n";
    }
    ~CuteCom()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts it and presses its "Open" button; true once it holds the device.
    bool start_and_open(const std::string& slave_path)
    {
        std::vector<std::string> env = {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/.config",
                                        "DISPLAY=" + std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""),
                                        "PATH=/usr/bin:/bin"};
        if (!run({"cutecom"}, env, &pid_)) return false;
        const auto t0 = Clock::now();
        while (seconds_since(t0) < 30) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (holds(slave_path)) return true;
            // No window manager: its main window sits at 0,0 and "Open" is
            // the first button of its device bar. The button toggles, so
            // each press gets time to take effect.
            run({"xdotool", "search", "--name", "CuteCom - ", "mousemove", "--window", "%1", "50", "43", "click", "1"},
                {"DISPLAY=" + std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "")}, nullptr);
            for (int i = 0; i < 10; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (holds(slave_path)) return true;
            }
        }
        return false;
    }
    pid_t pid() const { return pid_; }

private:
    bool holds(const std::string& slave_path) const
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec))
            if (fs::read_symlink(e.path(), ec) == slave_path) return true;
        return false;
    }
    static bool run(const std::vector<std::string>& argv, const std::vector<std::string>& env, pid_t* keep)
    {
        std::vector<char*> a, e;
        std::vector<std::string> args = argv, envs = env;
        for (std::string& s : args) a.push_back(s.data());
        for (std::string& s : envs) e.push_back(s.data());
        a.push_back(nullptr);
        e.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return false;
        if (keep) {
            *keep = pid;
            return true;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string home_;
    pid_t pid_ = -1;
};
}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    if (seconds <= 0) seconds = 20.0;
    const std::string only = argc > 2 ? argv[2] : "";
    auto chosen = [&only](const Case& c) { return only.empty() || std::strstr(c.label, only.c_str()); };
    std::string root = (fs::temp_directory_path() / "quellport-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string devices = root + "/dev";
    fs::create_directory(devices);
    setenv("QUELLPORT_DEVICES", devices.c_str(), 1);
    if (chdir(root.c_str()) != 0) {
        std::perror("chdir");
        return 1;
    }
    const std::string device = devices + "/ttyS4";  // COM5
    Feeder feeder(device);
    if (!feeder.ok()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }

    QApplication app(argc, argv);
    MainDialog dialog{StartOptions{[](Window&, std::atomic<int>&) {}}};
    dialog.show();
    QTimer tick;
    tick.start(100);
    Quellport quellport(dialog, feeder, tick);
    Quellport::pump_until([] { return false; }, 1.0);

    std::printf("console cost, %s, %.0f s per case; colour and log on\n", QGuiApplication::platformName().toUtf8().constData(),
                seconds);
    std::printf("%-34s %-10s %9s %9s %9s %8s %8s %8s %9s\n", "case", "tool", "keeps up", "CPU %", "CPU s/MB", "RSS MiB",
                "at end", "peak", "switch/s");
    int status = 0;
    std::vector<Figures> ours;
    for (const Case& c : quellport_cases) {
        Figures f;
        if (!chosen(c)) {
            ours.push_back(f);
            continue;
        }
        if (!quellport.run(c, seconds, f)) {
            std::printf("%-34s quellport: the port did not open\n", c.label);
            status = 1;
        }
        ours.push_back(f);
        print_row(c.label, "quellport", f);
        if ((c.filter || c.timestamps) && ours[plain_line_rate_case].cpu_core > 0)
            std::printf("%-34s %-10s CPU / without: %.2f\n", "", "", f.cpu_core / ours[plain_line_rate_case].cpu_core);
        if (std::getenv("BENCH_THREADS")) std::printf("    threads:%s\n", f.threads.c_str());
    }
    dialog.hide();

    auto cutecom_owner = std::make_unique<CuteCom>(root, device);
    CuteCom& cutecom = *cutecom_owner;
    if (!cutecom.start_and_open(feeder.slave_path())) {
        std::printf("CuteCom did not open the port (is it installed? bench/console/setup)\n");
        status = 1;
    } else {
        Quellport::pump_until([] { return false; }, 1.0);
        const pid_t pid = cutecom.pid();
        auto cpu = [pid] { return process_cpu_seconds(pid); };
        auto rss = [pid](const char* key) { return status_kib(pid, key); };
        auto switches = [pid] { return context_switches(pid); };
        for (int i = 0; i < 3; ++i) {  // idle, 2 000 B/s, 200 000 B/s: as quellport's first three
            const Case& c = quellport_cases[i];
            if (!chosen(c)) continue;
            const Figures f = measure(feeder, console_text(), c.rate, seconds, -1, cpu, rss, switches, Quellport::pump);
            print_row(c.label, "CuteCom", f);
            if (c.rate > 0 && f.cpu_core > 0)
                std::printf("%-34s %-10s CPU quellport / CuteCom: %.2f\n", "", "", ours[static_cast<std::size_t>(i)].cpu_core / f.cpu_core);
        }
    }
    cutecom_owner.reset();  // ends CuteCom: the exit below runs no destructors
    std::printf("keeps up: bytes through / (rate x time); CPU %%: of one core; RSS: start, end, peak of the case;\n"
                "switch/s: context switches a second of the tool's threads\n");
    std::fflush(stdout);
    if (chdir(fs::temp_directory_path().c_str()) == 0) fs::remove_all(root);
    std::_Exit(status);
}
