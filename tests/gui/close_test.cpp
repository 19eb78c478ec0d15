// Closing the window ends the process cleanly while workers still run, and
// "quellport flash" runs without any display.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_port.h"

namespace {
struct Outcome {
    bool exited = false;  // ended by itself, not by a signal or the time bound
    int status = -1;
    std::string err;
};

// Runs argv with env as the whole environment; kills it after the bound.
Outcome run(std::vector<std::string> argv, std::vector<std::string> env)
{
    TempDir dir;
    const std::string err_path = dir.path() + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(a.data());
        for (auto& e : env) envp.push_back(e.data());
        args.push_back(nullptr);
        envp.push_back(nullptr);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    Outcome out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << argv[0] << " did not end";
            return out;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    out.exited = WIFEXITED(status);
    out.status = out.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    std::stringstream s;
    s << std::ifstream(err_path).rdbuf();
    out.err = s.str();
    return out;
}

std::vector<std::string> base_env()
{
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=/tmp", "XDG_RUNTIME_DIR=/tmp"};
    for (const char* keep : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    return env;
}

TEST(Closing, WindowClosedWhileWorkersCallItEndsTheProcessCleanly)
{
    auto env = base_env();
    env.push_back("QT_QPA_PLATFORM=offscreen");
    const Outcome out = run({CLOSE_CHILD}, env);
    EXPECT_TRUE(out.exited) << out.err;
    EXPECT_EQ(out.status, 0) << out.err;
}

TEST(Closing, FlashSubcommandNeedsNoDisplay)
{
    const Outcome out = run({QUELLPORT_BIN, "flash"}, base_env());  // no DISPLAY, no platform
    EXPECT_TRUE(out.exited) << out.err;
    EXPECT_EQ(out.err.find("qt.qpa"), std::string::npos) << out.err;
}
}  // namespace
