// Receive throughput of the network panel, beside xterm's in the same run.
//
// socat sends a file of text lines over TCP on loopback as fast as it can,
// in turn into three receivers: a second socat that writes it to /dev/null
// (the peer's own speed), socat inside xterm that writes it to the
// terminal (socat -> xterm), and the panel's TCP server in quellport's real
// main dialog with the network panel shown, once with text display and once
// with hex display. Printed for each: MB per second and the receiving
// side's CPU seconds per MB (the sending socat is left out everywhere), the
// ratios of the panel against xterm, and what the run really was: the
// platform, whether the panel's receive area was shown and painted, and
// whether the counter and the area came out right.
//
// Run it through bench/net/run, which installs xterm and Xvfb
// (bench/net/setup) and starts an X server without a screen.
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/control_ids.h"
#include "serial/hex_view.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "gui/main_dialog.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double cpu_of(const rusage& u)
{
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

double self_cpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpu_of(u);
}

double since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& stderr_path)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a child; its CPU seconds and those of the children it waited
// for go to cpu. True when it exited with 0.
bool wait_child(pid_t pid, double* cpu = nullptr)
{
    int status = 0;
    rusage u{};
    if (pid <= 0 || wait4(pid, &status, 0, &u) != pid) return false;
    if (cpu) *cpu = cpu_of(u);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A loopback port that was free a moment ago.
int free_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// True once something listens on the TCP port (the kernel's table, so that
// no probe connection takes the listener's one connection).
bool listening(int port)
{
    std::ifstream in("/proc/net/tcp");
    std::string line;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() >= 5 && local.compare(local.size() - 5, 5, wanted) == 0) return true;
    }
    return false;
}

bool wait_listening(int port)
{
    const auto t0 = Clock::now();
    while (!listening(port)) {
        if (since(t0) > 20) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct Run {
    bool ok = false;
    double mb_per_s = 0;
    double cpu_per_mb = 0;  // of the receiving side
};

// The panel gets this many times xterm's data, so that its runs last long
// enough to measure.
constexpr int fast_repeats = 8;

Run figures(bool ok, long long bytes, double elapsed, double cpu)
{
    return {ok, static_cast<double>(bytes) / 1e6 / elapsed, cpu / (static_cast<double>(bytes) / 1e6)};
}

std::vector<std::string> sender(const std::string& file, int port)
{
    return {"socat", "-u", "OPEN:" + file, "TCP:127.0.0.1:" + std::to_string(port) + ",retry=200,interval=0.05"};
}

// A receiver in a process of its own: started, listening, then fed.
Run run_receiver_process(const std::vector<std::string>& receiver, int port, const std::string& file,
                         const std::string& dir, long long bytes)
{
    const pid_t sink = spawn(receiver, dir + "/receiver.err");
    if (sink <= 0 || !wait_listening(port)) return {};
    const auto t0 = Clock::now();
    const bool sent = wait_child(spawn(sender(file, port), dir + "/sender.err"));
    double cpu = 0;
    const bool received = wait_child(sink, &cpu);
    return figures(sent && received, bytes, since(t0), cpu);
}

// Counts the paints of a widget.
struct PaintCount : QObject {
    long paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

struct PanelRun {
    Run run;
    bool counter_exact = false;
    int area_length = 0;
};

// socat file -> the panel's TCP server, repeats clients one after the
// other: done when every byte is counted.
PanelRun run_panel(MainDialog& w, const std::function<void()>& pump, bool hex, const std::string& file,
                   const std::string& dir, long long file_bytes, int repeats)
{
    const long long bytes = file_bytes * repeats;
    PanelRun result;
    w.command(idc::net_clear_rx);
    w.command(idc::net_reset_counters);
    w.set_check(idc::net_server, BST_CHECKED);
    w.set_check(idc::net_udp, 0);
    w.set_check(idc::net_hex_rx, hex ? BST_CHECKED : 0);
    w.set_text(idc::net_port, "0");
    // The last run's receiver may still be ending: the press counts once it has.
    const auto last = w.net_panel().session();
    for (w.command(idc::net_connect); w.net_panel().session() == last; w.command(idc::net_connect)) pump();
    const NetSession& session = *w.net_panel().session();
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (w.text(idc::net_status) != "等待连接！") {
        if (Clock::now() > deadline) return result;
        pump();
    }
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(session.tcpip_sockfd, reinterpret_cast<sockaddr*>(&a), &n);
    const int port = ntohs(a.sin_port);
    const double cpu0 = self_cpu();
    const auto t0 = Clock::now();
    deadline = Clock::now() + std::chrono::minutes(10);
    for (int i = 1; i <= repeats; ++i) {
        const pid_t source = spawn(sender(file, port), dir + "/panel.err");
        // The next client once this one is served and gone: the server
        // serves one at a time.
        const auto expected = static_cast<unsigned long long>(file_bytes * i);
        while ((session.tcpip_rxlen < expected || session.tcpip_clientfd != -1) && Clock::now() < deadline) pump();
        wait_child(source);
    }
    const double elapsed = since(t0);
    const double cpu = self_cpu() - cpu0;
    const bool all = session.tcpip_rxlen == static_cast<unsigned long long>(bytes);
    // The counter shows the total with the last batch, a moment later.
    const std::string total = std::to_string(bytes);
    deadline = Clock::now() + std::chrono::seconds(5);
    while (w.text(idc::net_rx_count) != total && Clock::now() < deadline) pump();
    result.counter_exact = w.text(idc::net_rx_count) == total;
    result.area_length = w.text_length(idc::net_rx_view);
    w.command(idc::net_disconnect);
    while (w.text(idc::net_status) != "已经关闭连接！") pump();
    result.run = figures(all, bytes, elapsed, cpu);
    return result;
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

void print_run(const char* what, const Run& r)
{
    if (!r.ok) std::printf("%-38s %12s\n", what, "failed");
    else std::printf("%-38s %12.1f %12.4f\n", what, r.mb_per_s, r.cpu_per_mb);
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

    QApplication app(argc, argv);
    MainDialog dialog{StartOptions{[](Window&, std::atomic<int>&) {}}};
    dialog.show();
    dialog.command(idc::net_panel);
    QWidget* area = dialog.control(idc::net_rx_view);
    PaintCount paints;
    static_cast<QAbstractScrollArea*>(area)->viewport()->installEventFilter(&paints);
    // Wakes the UI thread now and then to look at the counters.
    QTimer tick;
    tick.start(10);
    auto pump = [] { QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); };
    const auto settle_until = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < settle_until) pump();

    const int sink_port = free_port();
    const Run pair = run_receiver_process({"socat", "-u", "TCP-LISTEN:" + std::to_string(sink_port) + ",reuseaddr",
                                           "OPEN:/dev/null"},
                                          sink_port, file, dir, bytes);
    const int xterm_port = free_port();
    const Run xterm = run_receiver_process({"xterm", "-geometry", "80x24", "-e", "socat", "-u",
                                            "TCP-LISTEN:" + std::to_string(xterm_port) + ",reuseaddr", "STDOUT"},
                                           xterm_port, file, dir, bytes);
    const long paints_before = paints.paints;
    const PanelRun text = run_panel(dialog, pump, false, file, dir, bytes, fast_repeats);
    const long text_paints = paints.paints - paints_before;
    const PanelRun hex = run_panel(dialog, pump, true, file, dir, bytes, fast_repeats);
    const long hex_paints = paints.paints - paints_before - text_paints;

    const bool shown = dialog.isVisible() && area->isVisible();
    std::printf("network panel receive: text lines over TCP on loopback, %.0f MB into xterm and socat, %d times that "
                "into the panel; platform %s\n",
                static_cast<double>(bytes) / 1e6, fast_repeats, QGuiApplication::platformName().toUtf8().constData());
    std::printf("quellport: the main dialog %s, the network panel's receive area %s, painted %ld times (text) "
                "and %ld times (hex)\n",
                dialog.isVisible() ? "shown" : "NOT shown", area->isVisible() ? "shown" : "NOT shown", text_paints,
                hex_paints);
    std::printf("%-38s %12s %12s\n", "receiver", "MB/s", "CPU s/MB");
    print_run("socat -> socat -> /dev/null", pair);
    print_run("socat -> xterm", xterm);
    print_run("socat -> panel, text display", text.run);
    print_run("socat -> panel, hex display", hex.run);
    const int bound = view_limit + static_cast<int>(hex_view_size(4092));
    for (const auto& [what, r] : {std::pair{"text", &text}, std::pair{"hex", &hex}}) {
        std::printf("panel, %s display: counter %s, receive area %d characters (%s)\n", what,
                    r->counter_exact ? "exact" : "NOT exact", r->area_length,
                    r->area_length <= bound ? "bounded" : "NOT bounded");
        if (xterm.ok && r->run.ok)
            std::printf("ratio, %s display: panel MB/s / xterm MB/s = %.2f; panel CPU per MB / xterm CPU per MB = %.3f\n", what,
                        r->run.mb_per_s / xterm.mb_per_s, r->run.cpu_per_mb / xterm.cpu_per_mb);
    }
    const bool ok = pair.ok && xterm.ok && text.run.ok && hex.run.ok && text.counter_exact && hex.counter_exact &&
                    shown;
    if (!shown) std::printf("the panel was not on screen: the figures are not those of the shown window\n");
    fs::remove_all(dir);
    std::fflush(stdout);
    // Like the program itself: end without tearing down state that a
    // detached thread or the dialog's machinery may still hold.
    std::_Exit(ok ? 0 : 1);
}
