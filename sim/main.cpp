// quellport-sim: runs one simulated module until SIGINT or SIGTERM.
#include "sim/simulator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <unistd.h>

namespace {

// A fresh folder for the link under the runtime directory (or /tmp).
std::string make_default_dir()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string pattern = std::string(runtime && *runtime ? runtime : "/tmp") + "/quellport-sim.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and afterwards
    // pattern holds the real path.
    if (!mkdtemp(pattern.data())) {
        std::cerr << "quellport-sim: mkdtemp " << pattern << ": " << std::strerror(errno) << '\n';
        return {};
    }
    return pattern;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for before anything is parsed, so it is shown even next to a bad option.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << qpsim::usage();
            return 0;
        }
    }
    qpsim::Options options;
    std::string dir;
    int index = -1;
    std::string error;
    if (!qpsim::parse_options(args, options, dir, index, error)) {
        std::cerr << "quellport-sim: " << error << "\n" << qpsim::usage();
        return 2;
    }
    const bool own_dir = dir.empty();
    if (own_dir && (dir = make_default_dir()).empty())
        return 1;

    // The signals are taken by sigwait below, never by the simulator's thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    // Blocked before the simulator exists because new threads inherit the mask of the thread that
    // creates them; sigwait needs the signals blocked as well.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    int status = 0;
    {
        qpsim::Simulator sim(options);
        if (sim.start(dir, index)) {
            // endl flushes, so a program reading this line through a pipe gets it at once.
            std::cout << sim.device_link() << " COM" << sim.com_number() << ' ' << dir << std::endl;
            for (;;) {
                int sig = 0;
                // SIGUSR1 resets the module and waits again; SIGINT, SIGTERM or a failed wait ends
                // the loop.
                if (sigwait(&signals, &sig) != 0 || sig != SIGUSR1)
                    break;
                sim.reset();
            }
            sim.stop();
        } else {
            status = 1;
        }
    }
    // rmdir removes only an empty folder, so it runs after the block above has destroyed the
    // simulator.
    if (own_dir)
        ::rmdir(dir.c_str());
    return status;
}
