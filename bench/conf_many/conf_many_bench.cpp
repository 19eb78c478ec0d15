// Many modules at once: "quellport conf --read" on 8 simulated modules in
// one run (one process, a session thread per module), beside the same read
// of one module alone, with wire pacing on at 115200 baud. Both keep a
// report, so each module does the same exchanges (the MAC's query for the
// record too). Prints the ratio of the two times (goal <= 1.02: each
// module's chain runs beside the others, not after them). This program is
// also the program it runs (/proc/self/exe): its main runs "conf" as
// quellport's main does.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/conf_cli.h"
#include "sim/simulator.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int modules_at_once = 8;
// Rounds of each measure; the best one counts, against a busy machine.
constexpr int rounds = 3;

struct Measure {
    double seconds = -1;
    int status = -1;
};

Measure run_conf(const std::vector<std::string>& args, const fs::path& log)
{
    std::vector<std::string> all = {"/proc/self/exe", "conf", "--lang", "en", "--read"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Measure m;
    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return m;
}

Measure best_of(const std::vector<std::string>& args, const fs::path& log)
{
    Measure best;
    for (int i = 0; i < rounds; ++i) {
        Measure m = run_conf(args, log);
        if (m.status != 0) return m;
        if (best.seconds < 0 || m.seconds < best.seconds) best = m;
    }
    return best;
}

int bench()
{
    char templ[] = "/tmp/conf-many-bench-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    const fs::path dir = templ;
    fs::create_directory(dir / "dev");
    setenv("QUELLPORT_DEVICES", (dir / "dev").c_str(), 1);
    qpsim::Options options;
    options.pace = true;
    std::vector<std::unique_ptr<qpsim::Simulator>> sims;
    for (int i = 0; i <= modules_at_once; ++i) {
        sims.push_back(std::make_unique<qpsim::Simulator>(options));
        if (!sims.back()->start((dir / "dev").string(), i) || !sims.back()->wait_mode(true, std::chrono::seconds(10))) return 1;
    }
    const Measure alone = best_of({"--port", "COM1", "--report", (dir / "alone.csv").string()}, dir / "alone.log");
    std::vector<std::string> args = {"--report", (dir / "report.csv").string()};
    for (int i = 1; i <= modules_at_once; ++i) args.insert(args.end(), {"--port", "COM" + std::to_string(i + 1)});
    const Measure many = best_of(args, dir / "many.log");

    std::printf("conf --read at 115200 baud, wire pacing on, best of %d\n", rounds);
    std::printf("one module alone:   %.3f s, exit %d\n", alone.seconds, alone.status);
    std::printf("%d modules at once: %.3f s, exit %d\n", modules_at_once, many.seconds, many.status);
    std::printf("ratio of the times: %.3f (goal <= 1.02)\n", many.seconds / alone.seconds);
    for (auto& s : sims) s->stop();
    fs::remove_all(dir);
    return alone.status == 0 && many.status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "conf") return conf_main(argc - 1, argv + 1);
    return bench();
}
