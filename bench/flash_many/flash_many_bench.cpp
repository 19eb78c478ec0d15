// Many modules at once: a 1 MiB image into 8 simulated modules in one
// "quellport flash" run (one process, a session thread per module), beside
// the same image into one module alone in the same benchmark run, all at
// 2 000 000 baud with wire pacing on. Prints the ratio of the two times
// (goal <= 1.02: every link at full speed) and the CPU time that the run
// took per module. This program is also the program it runs
// (/proc/self/exe): its main runs "flash" as quellport's main does.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/flash_cli.h"
#include "sim/simulator.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int modules_at_once = 8;
constexpr std::size_t image_size = 1024 * 1024;

struct Measure {
    double seconds = -1;
    double cpu_seconds = 0;  // user and system time of the run
    int status = -1;
};

double cpu_of_children()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(r.ru_utime) + s(r.ru_stime);
}

// Runs "flash" with args as a program, its output to log; time and CPU.
Measure run_flash(const std::vector<std::string>& args, const fs::path& log)
{
    std::vector<std::string> all = {"/proc/self/exe", "flash"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Measure m;
    double cpu_before = cpu_of_children();
    auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    m.cpu_seconds = cpu_of_children() - cpu_before;
    return m;
}

bool holds(const qpsim::Simulator& sim, const std::vector<char>& image)
{
    std::vector<std::uint8_t> flash = sim.flash_image();
    return flash.size() == image.size() && std::memcmp(flash.data(), image.data(), image.size()) == 0;
}

int bench()
{
    char templ[] = "/tmp/flash-many-bench-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    fs::path dir = templ;
    fs::create_directory(dir / "dev");
    setenv("QUELLPORT_DEVICES", (dir / "dev").c_str(), 1);
    std::vector<char> image(image_size);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 193 + i / 4099) & 0xFF);
    fs::path image_path = dir / "bench.img";
    std::ofstream(image_path, std::ios::binary).write(image.data(), static_cast<long>(image.size()));

    qpsim::Options options;
    options.pace = true;
    std::vector<std::unique_ptr<qpsim::Simulator>> sims;
    for (int i = 0; i <= modules_at_once; ++i) {
        sims.push_back(std::make_unique<qpsim::Simulator>(options));
        if (!sims.back()->start((dir / "dev").string(), i) || !sims.back()->wait_mode(true, std::chrono::seconds(10))) return 1;
    }

    // The bytes are no image of a chip: sent all the same.
    Measure alone = run_flash({"--port", "COM1", "--image", image_path.string(), "--no-image-check"}, dir / "alone.log");
    std::vector<std::string> args;
    for (int i = 1; i <= modules_at_once; ++i) {
        args.push_back("--port");
        args.push_back("COM" + std::to_string(i + 1));
    }
    args.push_back("--image");
    args.push_back(image_path.string());
    args.push_back("--no-image-check");
    Measure many = run_flash(args, dir / "many.log");

    int exact = 0;
    for (int i = 1; i <= modules_at_once; ++i) exact += holds(*sims[static_cast<std::size_t>(i)], image) ? 1 : 0;
    bool alone_exact = holds(*sims[0], image);

    std::printf("image %zu bytes at 2000000 baud, wire pacing on\n", image_size);
    std::printf("one module alone:   %.3f s, exit %d%s, CPU %.3f s (%.1f%% of its time)\n", alone.seconds, alone.status,
                alone_exact ? "" : "  [FLASH DIFFERS]", alone.cpu_seconds, 100 * alone.cpu_seconds / alone.seconds);
    std::printf("%d modules at once: %.3f s, exit %d, %d of %d flashes exact, CPU %.3f s in all\n", modules_at_once, many.seconds,
                many.status, exact, modules_at_once, many.cpu_seconds);
    std::printf("ratio of the times: %.3f (goal <= 1.02)\n", many.seconds / alone.seconds);
    std::printf("CPU per module at once: %.3f s (%.1f%% of the run's time; alone %.3f s)\n", many.cpu_seconds / modules_at_once,
                100 * many.cpu_seconds / modules_at_once / many.seconds, alone.cpu_seconds);
    for (auto& s : sims) s->stop();
    fs::remove_all(dir);
    return alone_exact && exact == modules_at_once && alone.status == 0 && many.status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "flash") return flash_main(argc - 1, argv + 1);
    return bench();
}
