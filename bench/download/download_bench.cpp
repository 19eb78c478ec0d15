// Download speed: a 1 MiB image into the simulated module at 2 000 000
// baud with wire pacing on, against lrzsz "sx -k" sending the same image to
// the same module in the same run. Both are timed over the same span, from
// the first block's send to the acknowledged EOT, as the module sees it: a
// watcher marks when the first block is stored (its send began one block's
// wire time earlier) and when the transfer ends. Printed: each one's
// efficiency (wire time of its bytes, 10 bits each, over that span), and the
// whole one-click time with its fixed waits. The wire time counts every
// ACK byte; the simulated module sends those without pacing, so a sender
// that keeps the wire busy comes out a thousandth above 1.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "app/window_download.h"
#include "core/control_ids.h"
#include "core/headless_window.h"
#include "serial/port_names.h"
#include "serial/terminal_port.h"
#include "terminal/port_list.h"
#include "sim/simulator.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int rate = 2000000;
constexpr std::size_t image_size = 1024 * 1024;
// The fixed waits of the procedure: the long ESC burst and the two pauses
// around the rate change are 500 + 1000 ms; the sync needs three prompts.
constexpr double fixed_waits_s = 1.5;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Wire time of an XMODEM-1K transfer: every block and its ACK, EOT and its ACK.
double wire_time_s(std::size_t size, int block_bytes, int blocks_of)
{
    std::size_t blocks = (size + blocks_of - 1) / blocks_of;
    double bytes = static_cast<double>(blocks * (block_bytes + 1) + 2);
    return bytes * 10 / rate;
}

// When the module stored the first block of a transfer and acknowledged its
// EOT, seen by polling its counters from the moment it is armed.
class TransferWatch {
public:
    explicit TransferWatch(qpsim::Simulator& sim) : sim_(sim) {}
    ~TransferWatch() { stop(); }
    void arm()
    {
        stop();
        quit_ = false;
        const qpsim::BootCounters base = sim_.counters();
        first_ = end_ = Clock::time_point{};
        thread_ = std::thread([this, base] {
            while (!quit_) {
                const qpsim::BootCounters c = sim_.counters();
                const auto now = Clock::now();
                if (first_ == Clock::time_point{} && c.blocks_stored > base.blocks_stored) first_ = now;
                if (c.transfers > base.transfers) {
                    end_ = now;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    void stop()
    {
        quit_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The span from the first block's send to the end; -1 if not seen.
    double span(double block_wire_s)
    {
        stop();
        if (first_ == Clock::time_point{} || end_ == Clock::time_point{}) return -1;
        return seconds(end_ - first_) + block_wire_s;
    }

private:
    qpsim::Simulator& sim_;
    std::thread thread_;
    std::atomic<bool> quit_{true};
    Clock::time_point first_{}, end_{};
};

// Runs sx -k on the device at the download rate; the time it took, or -1.
double lrzsz_sx(const fs::path& device, const fs::path& dir, const std::string& name)
{
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B2000000);
    cfsetospeed(&t, B2000000);
    tcsetattr(fd, TCSANOW, &t);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::string sx = "sx", k = "-k";
    char* argv[] = {sx.data(), k.data(), const_cast<char*>(name.c_str()), nullptr};
    pid_t pid = -1;
    auto start = Clock::now();
    int spawned = posix_spawnp(&pid, "sx", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    double took = seconds(Clock::now() - start);
    close(fd);
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

}  // namespace

int main()
{
    char templ[] = "/tmp/download-bench-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    fs::path dir = templ;
    fs::create_directory(dir / "dev");
    std::vector<char> image(image_size);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 193 + i / 4099) & 0xFF);
    std::ofstream(dir / "bench.img", std::ios::binary).write(image.data(), static_cast<long>(image.size()));

    qpsim::Options options;
    options.pace = true;
    qpsim::Simulator sim(options);
    if (!sim.start((dir / "dev").string()) || !sim.wait_mode(true, std::chrono::seconds(10))) return 1;
    setenv("QUELLPORT_DEVICES", (dir / "dev").c_str(), 1);

    HeadlessWindow window;
    // The bytes are no image of a chip: sent all the same, as the user may.
    window.set_question_answer(true);
    TransferWatch watch(sim);
    const double block_wire = static_cast<double>(1029) * 10 / rate;
    // The console open as the monitor thread holds it, and the download as
    // "启动升级" asks for it and the monitor thread runs it.
    WindowConsole console;
    console.front.rates.xcom_bdrate = rate;
    console.firmware = (dir / "bench.img").string();
    ConsoleSettings settings = read_console_settings(window, console.front.rates);
    settings.port = com_name(sim.com_number());
    ConsoleSession session(settings);
    ConsoleShare& share = *session.share;
    share.link.fd = open_terminal_sequence(window, session.comnum, false, session.com_bdrate);
    share.entryupd = 1;
    watch.arm();
    auto start = Clock::now();
    WindowDownloadRun download = run_window_download(window, window_choice(window, console),
                                                     {share.link, session.comnum, session.com_bdrate, share.entryupd});
    if (download.back.port_taken) resume_after_download(window, session, download.back.handed_back);
    const bool written = download.outcome.written();
    double whole = seconds(Clock::now() - start);
    const double ours = watch.span(block_wire);
    share.entryupd = 0;
    if (int fd = share.link.fd.exchange(-1); fd >= 0) close(fd);
    std::vector<std::uint8_t> flash = sim.flash_image();
    bool exact = written && flash.size() == image.size() && std::memcmp(flash.data(), image.data(), image.size()) == 0;

    double wire = wire_time_s(image_size, 1029, 1024);
    std::printf("image %zu bytes at %d baud, wire pacing on, into the simulated module on a pseudo-terminal; "
                "headless window\n", image_size, rate);
    std::printf("span timed: from the first block's send to the acknowledged EOT, as the module saw it\n");
    if (ours < 0)
        std::printf("quellport transfer: not seen%s\n", exact ? "" : "  [FLASH DIFFERS]");
    else
        std::printf("quellport transfer: %.3f s, wire time %.3f s, efficiency %.3f (goal >= 0.97)%s\n", ours, wire,
                    wire / ours, exact ? "" : "  [FLASH DIFFERS]");
    std::printf("quellport one-click: %.3f s in all, of which %.1f s fixed waits\n", whole, fixed_waits_s);

    // The bootloader goes on prompting at the download rate after a download.
    watch.arm();
    const bool sent = lrzsz_sx(sim.device_link(), dir, "bench.img") >= 0;
    const double peer = watch.span(block_wire);
    flash = sim.flash_image();
    bool peer_exact = flash.size() >= image.size() && std::memcmp(flash.data(), image.data(), image.size()) == 0;
    if (!sent || peer < 0)
        std::printf("lrzsz sx -k: failed\n");
    else
        std::printf("lrzsz sx -k: %.3f s, efficiency %.3f%s\n", peer, wire / peer, peer_exact ? "" : "  [FLASH DIFFERS]");
    if (ours > 0 && sent && peer > 0) std::printf("ratio: quellport time / sx time = %.3f\n", ours / peer);
    sim.stop();
    fs::remove_all(dir);
    return exact ? 0 : 1;
}
