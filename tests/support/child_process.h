// Real peers run as child processes: started without a shell, waited for
// with a bound, killed if they outlive it. Each runs in a process group of
// its own, and a kill ends the whole group: what the peer started itself
// (socat's EXEC program) ends with it instead of outliving the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class ChildProcess {
public:
    // stdin_stdout: a path opened read-write as the child's standard input
    // and output, empty to keep the test's own. stderr_path likewise; cwd
    // the child's working directory, empty for the test's.
    ChildProcess(const std::vector<std::string>& argv, const std::string& stdin_stdout = {},
                 const std::string& stderr_path = {}, const std::string& cwd = {})
    {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!stdin_stdout.empty()) {
            posix_spawn_file_actions_addopen(&actions, 0, stdin_stdout.c_str(), O_RDWR | O_NOCTTY, 0);
            posix_spawn_file_actions_adddup2(&actions, 0, 1);
        }
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (!stderr_path.empty())
            posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess()
    {
        if (pid_ > 0 && !reaped_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit status, or -1 when the child was still running after bound
    // (it is killed then) or was ended by a signal.
    int wait(std::chrono::milliseconds bound)
    {
        if (pid_ <= 0) return -1;
        auto end = std::chrono::steady_clock::now() + bound;
        int status = 0;
        for (;;) {
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (std::chrono::steady_clock::now() >= end) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                reaped_ = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void signal(int sig) const
    {
        if (pid_ > 0 && !reaped_) kill(pid_, sig);
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};
