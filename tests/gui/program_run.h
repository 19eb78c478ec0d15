// Runs a program of the build as a user would, with a given environment
// (no display unless the test names one), and collects what it printed.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_port.h"

struct Outcome {
    bool exited = false;  // ended by itself, not by a signal or the time bound
    int status = -1;
    std::string out, err;
};

inline std::string slurp(const std::string& path)
{
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

// Runs argv with env as the whole environment; kills it after the bound.
inline Outcome run(std::vector<std::string> argv, std::vector<std::string> env)
{
    TempDir dir;
    const std::string out_path = dir.path() + "/stdout", err_path = dir.path() + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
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
    out.out = slurp(out_path);
    out.err = slurp(err_path);
    return out;
}

// A bare environment without DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM;
// the sanitizers' settings are kept.
inline std::vector<std::string> base_env()
{
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=/tmp", "XDG_RUNTIME_DIR=/tmp"};
    for (const char* keep : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    return env;
}
