// A second program that holds a serial port: a forked child that opens the
// device, takes its exclusive lock as every serial program here does, and
// runs under a program name of the test's choice (prctl PR_SET_NAME), as
// /proc shows ModemManager or minicom. It lives until the test ends it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class PortHolder {
public:
    PortHolder(const std::string& device, const std::string& program_name)
    {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            prctl(PR_SET_NAME, program_name.c_str(), 0, 0, 0);
            int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
            char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            // Held until killed; a test that dies leaves no holder behind it.
            alarm(120);
            for (;;) pause();
        }
        close(ready[1]);
        pollfd p{ready[0], POLLIN, 0};
        char ok = '0';
        if (pid_ > 0 && poll(&p, 1, 30000) == 1 && read(ready[0], &ok, 1) == 1) holding_ = ok == '1';
        close(ready[0]);
    }
    ~PortHolder()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    // Whether the child has the device open and locked.
    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};
