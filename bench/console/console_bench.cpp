// Console throughput of the serial terminal.
//
// The module simulator floods realistic console text (one line in ten with
// an error or warning keyword, colour codes, CR LF) into the serial monitor
// thread, which shows it coloured in the log view and writes it to the log
// file. A chunk counts once it is shown and logged: the log write follows the
// display on the same thread, so the raw bytes in the log file are the bytes
// shown and logged. Printed per flood rate: the ratio of those bytes per
// second to the flood rate (1.0: it keeps up), the CPU seconds per MB of the
// tool's own threads (monitor and UI; the simulator's thread excluded) and of
// the whole process, and the peak memory of the process.
//
// Usage: console_bench [seconds per rate]   (default 8)
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>

#include "core/control_ids.h"
#include "core/state.h"
#include "serial/terminal_port.h"
#include "terminal/port_list.h"
#include "sim/simulator.h"
#include "terminal/logfile.h"
#include "terminal/monitor.h"

#ifdef QUELLPORT_BENCH_QT
#include <QApplication>
#include <QTimer>

#include "gui/main_dialog.h"
#else
#include "core/headless_window.h"
#endif

namespace {
using Clock = std::chrono::steady_clock;

// The fastest line the tool supports: 2 000 000 baud, 10 bits per byte.
constexpr long line_rate = 200000;
constexpr int stamp_length = 29;  // "<YYYY.MM.DD hh:mm:ss.uuuuuu> "

double thread_cpu_seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double process_cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

long peak_rss_kib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Console bytes in the log so far: its size less one stamp per line.
long long logged_console_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) return 0;
    long long lines = 1;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) lines += text[i] == '\n';
    return static_cast<long long>(text.size()) - lines * stamp_length;
}

struct Result {
    double ratio;
    double tool_cpu_per_mb;
    double process_cpu_per_mb;
};

class Bench {
public:
    Bench(Window& window, std::function<void()> pump, const std::string& devices)
        : window_(window), pump_(std::move(pump)), devices_(devices)
    {
    }

    // Waits while the UI thread keeps serving the monitor thread's requests.
    template <typename Pred>
    bool pump_until(Pred pred, std::chrono::seconds limit)
    {
        auto deadline = Clock::now() + limit;
        while (!pred()) {
            if (Clock::now() > deadline) return false;
            pump_();
        }
        return true;
    }

    void pump_for(std::chrono::duration<double> span)
    {
        auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(span);
        while (Clock::now() < end) pump_();
    }

    bool run(long flood_rate, double seconds, Result& result)
    {
        qpsim::Options options;
        options.flood_rate = flood_rate;
        qpsim::Simulator sim(options);
        if (!sim.start(devices_, 0) || !sim.wait_mode(true, std::chrono::seconds(10))) return false;
        fill_comlist(window_);
        window_.set_check(idc::save_log, BST_CHECKED);
        window_.set_check(idc::colour_log, BST_CHECKED);
        window_.set_text(idc::status, "");
        std::atomic<bool> ended{false};
        std::atomic<clockid_t> monitor_clock{0};
        std::thread monitor([&] {
            clockid_t c;
            pthread_getcpuclockid(pthread_self(), &c);
            monitor_clock = c;
            com_thread_entry(&window_);
            ended = true;
        });
        bool opened = pump_until([&] { return window_.text(idc::status) == "已打开串口！"; }, std::chrono::seconds(10));
        const std::string log = log_file_name(sim.com_number());
        if (opened) {
            pump_for(std::chrono::seconds(1));  // past the start-up burst
            clockid_t ui_clock;
            pthread_getcpuclockid(pthread_self(), &ui_clock);
            double tool0 = thread_cpu_seconds(monitor_clock) + thread_cpu_seconds(ui_clock);
            double proc0 = process_cpu_seconds();
            long long bytes0 = logged_console_bytes(log);
            auto t0 = Clock::now();
            pump_for(std::chrono::duration<double>(seconds));
            long long bytes1 = logged_console_bytes(log);
            double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
            double tool1 = thread_cpu_seconds(monitor_clock) + thread_cpu_seconds(ui_clock);
            double proc1 = process_cpu_seconds();
            double mb = static_cast<double>(bytes1 - bytes0) / 1e6;
            result.ratio = static_cast<double>(bytes1 - bytes0) / elapsed / static_cast<double>(line_rate);
            result.tool_cpu_per_mb = mb > 0 ? (tool1 - tool0) / mb : 0;
            result.process_cpu_per_mb = mb > 0 ? (proc1 - proc0) / mb : 0;
        }
        comused = 0;
        pump_until([&] { return ended.load(); }, std::chrono::seconds(10));
        monitor.join();
        sim.stop();
        std::filesystem::remove(log);
        return opened;
    }

private:
    Window& window_;
    std::function<void()> pump_;
    std::string devices_;
};
}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 8.0;
    if (seconds <= 0) seconds = 8.0;
    namespace fs = std::filesystem;
    std::string root = (fs::temp_directory_path() / "quellport-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string devices = root + "/dev";
    fs::create_directory(devices);
    setenv("QUELLPORT_DEVICES", devices.c_str(), 1);
    if (chdir(root.c_str()) != 0) {
        std::perror("chdir");
        return 1;
    }

#ifdef QUELLPORT_BENCH_QT
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    MainDialog dialog{StartOptions{[](Window*) {}}};
    dialog.show();
    Window& window = dialog;
    // The UI thread sleeps until there is work, as in the program's event
    // loop; the timer bounds each sleep so that the clock is looked at.
    QTimer tick;
    tick.start(10);
    auto pump = [] { QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); };
    const char* shown_in = "the Qt main dialog (offscreen)";
#else
    HeadlessWindow window;
    auto pump = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    const char* shown_in = "the headless window (the Qt dialog is not built)";
#endif

    std::printf("console throughput, shown in %s, logging and colouring on, %.0f s per rate\n", shown_in, seconds);
    std::printf("%-28s %14s %16s %16s\n", "flood", "shown+logged", "CPU s/MB tool", "CPU s/MB process");
    Bench bench(window, pump, devices);
    int status = 0;
    for (long rate : {line_rate, 10 * line_rate}) {
        Result r{};
        if (!bench.run(rate, seconds, r)) {
            std::printf("flood of %ld bytes/s: the port did not open\n", rate);
            status = 1;
            continue;
        }
        char label[64];
        std::snprintf(label, sizeof label, "%ld bytes/s (%s)", rate, rate == line_rate ? "line rate" : "10x");
        std::printf("%-28s %13.3fx %16.4f %16.4f\n", label, r.ratio, r.tool_cpu_per_mb, r.process_cpu_per_mb);
    }
    std::printf("ratio: console bytes shown and logged per second / %ld bytes/s (goal at the line rate: >= 1.0)\n",
                line_rate);
    std::printf("peak memory (max RSS): %.1f MiB\n", static_cast<double>(peak_rss_kib()) / 1024.0);
    if (chdir(fs::temp_directory_path().c_str()) == 0) fs::remove_all(root);
    std::fflush(stdout);
    // Like the program itself: end without tearing down state that the
    // dialog's machinery may still hold.
    std::_Exit(status);
}
