// Receive throughput of the network panel.
//
// socat sends a file of text lines over TCP on loopback, once into a second
// socat that writes it to /dev/null (the peer's own speed, measured in the
// same run) and once into the panel's TCP server with text display on, where
// every chunk is counted and appended to the receive area. Printed: bytes per
// second of both and their ratio, the CPU seconds per MB of the tool's
// process (receiver and UI thread) and of the socat pair.
//
// Usage: net_bench [megabytes]   (default 64)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch.h"
#include "core/control_ids.h"
#include "core/state.h"

#ifdef QUELLPORT_BENCH_QT
#include <QApplication>
#include <QTimer>

#include "gui/main_dialog.h"
#else
#include "core/headless_window.h"
#endif

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double cpu_seconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& stderr_path)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool wait_child(pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The port a socat started with -d -d says it listens on; 0 after 10 s.
int listening_port(const std::string& log_path)
{
    const std::regex re(R"(listening on AF=2 [0-9.]+:(\d+))");
    auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        std::ifstream in(log_path);
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::smatch m;
        if (std::regex_search(log, m, re)) return std::stoi(m[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

int bound_port(int fd)
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
    return ntohs(a.sin_port);
}

struct Run {
    double bytes_per_second = 0;
    double cpu_per_mb = 0;  // of the measured side
};

// socat file -> socat -> /dev/null: the CPU is the pair's.
bool run_socat_pair(const std::string& file, const std::string& dir, long long bytes, Run& run)
{
    double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
    pid_t sink = spawn({"socat", "-d", "-d", "-u", "TCP-LISTEN:0,reuseaddr", "OPEN:/dev/null"}, dir + "/sink.err");
    int port = listening_port(dir + "/sink.err");
    if (port == 0) return false;
    auto t0 = Clock::now();
    pid_t source = spawn({"socat", "-u", "OPEN:" + file, "TCP:127.0.0.1:" + std::to_string(port)}, dir + "/source.err");
    bool ok = wait_child(source) && wait_child(sink);
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    run.bytes_per_second = static_cast<double>(bytes) / elapsed;
    run.cpu_per_mb = (cpu_seconds(RUSAGE_CHILDREN) - cpu0) / (static_cast<double>(bytes) / 1e6);
    return ok;
}

// socat file -> the panel's TCP server: done when every byte is counted.
bool run_panel(Window& w, const std::function<void()>& pump, const std::string& file, const std::string& dir,
               long long bytes, Run& run)
{
    w.set_check(idc::net_server, BST_CHECKED);
    w.set_check(idc::net_udp, 0);
    w.set_check(idc::net_hex_rx, 0);
    w.set_text(idc::net_port, "0");
    dispatch_command(w, idc::net_connect);
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (w.text(idc::net_status) != "等待连接！") {
        if (Clock::now() > deadline) return false;
        pump();
    }
    int port = bound_port(tcpip_sockfd);
    double cpu0 = cpu_seconds(RUSAGE_SELF);
    auto t0 = Clock::now();
    pid_t source = spawn({"socat", "-u", "OPEN:" + file, "TCP:127.0.0.1:" + std::to_string(port)}, dir + "/panel.err");
    deadline = Clock::now() + std::chrono::minutes(10);
    while (tcpip_rxlen < static_cast<unsigned long long>(bytes)) {
        if (Clock::now() > deadline) break;
        pump();
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = cpu_seconds(RUSAGE_SELF) - cpu0;
    bool ok = tcpip_rxlen == static_cast<unsigned long long>(bytes);
    wait_child(source);
    dispatch_command(w, idc::net_disconnect);
    while (w.text(idc::net_status) != "已经关闭连接！") pump();
    run.bytes_per_second = static_cast<double>(bytes) / elapsed;
    run.cpu_per_mb = cpu / (static_cast<double>(bytes) / 1e6);
    return ok;
}

long long write_lines(const std::string& path, long long megabytes)
{
    std::ofstream out(path, std::ios::binary);
    const std::string line = "[I] net: 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 网络\r\n";
    long long written = 0;
    while (written < megabytes * 1000000) {
        out << line;
        written += static_cast<long long>(line.size());
    }
    return written;
}
}  // namespace

int main(int argc, char** argv)
{
    long long megabytes = argc > 1 ? std::atoll(argv[1]) : 64;
    if (megabytes <= 0) megabytes = 64;
    signal(SIGPIPE, SIG_IGN);
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "quellport-net-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string file = dir + "/lines.txt";
    const long long bytes = write_lines(file, megabytes);

#ifdef QUELLPORT_BENCH_QT
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    MainDialog dialog{StartOptions{[](Window*) {}}};
    dialog.show();
    Window& window = dialog;
    QTimer tick;
    tick.start(10);
    auto pump = [] { QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); };
    const char* shown_in = "the Qt main dialog (offscreen)";
#else
    HeadlessWindow window;
    auto pump = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    const char* shown_in = "the headless window (the Qt dialog is not built)";
#endif

    Run pair, panel;
    bool ok_pair = run_socat_pair(file, dir, bytes, pair);
    bool ok_panel = run_panel(window, pump, file, dir, bytes, panel);
    std::printf("network panel receive, %.0f MB of text lines over TCP on loopback, shown in %s\n",
                static_cast<double>(bytes) / 1e6, shown_in);
    std::printf("%-36s %12s %12s\n", "", "MB/s", "CPU s/MB");
    std::printf("%-36s %12.1f %12.4f\n", "socat -> socat -> /dev/null", pair.bytes_per_second / 1e6, pair.cpu_per_mb);
    std::printf("%-36s %12.1f %12.4f\n", "socat -> panel, text display on", panel.bytes_per_second / 1e6,
                panel.cpu_per_mb);
    std::printf("ratio: panel bytes/s / socat bytes/s = %.3f; panel CPU per MB / socat pair CPU per MB = %.2f\n",
                panel.bytes_per_second / pair.bytes_per_second,
                pair.cpu_per_mb > 0 ? panel.cpu_per_mb / pair.cpu_per_mb : 0.0);
    if (!ok_pair) std::printf("the socat pair did not complete\n");
    if (!ok_panel) std::printf("the panel did not count every byte (%u of %lld)\n", tcpip_rxlen.load(), bytes);
    fs::remove_all(dir);
    std::fflush(stdout);
    // Like the program itself: end without tearing down state that a
    // detached thread or the dialog's machinery may still hold.
    std::_Exit(ok_pair && ok_panel ? 0 : 1);
}
