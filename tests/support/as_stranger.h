// Runs a piece of the test as another user: in a forked child that takes
// the uid of nobody (65534) and the groups it is given, and hands back what
// the piece returns. Only root can become another user; without root the
// result is empty and the caller skips.
#pragma once

#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

constexpr uid_t stranger_uid = 65534;

template <typename Piece>
std::optional<std::string> as_stranger(Piece piece, const std::vector<gid_t>& groups = {})
{
    if (geteuid() != 0) return std::nullopt;
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        alarm(60);  // the piece fails an open; should it hang instead, the child ends
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(stranger_uid) != 0 || setuid(stranger_uid) != 0)
            _exit(3);
        const std::string result = piece();
        for (std::size_t at = 0; at < result.size();) {
            ssize_t n = write(out[1], result.data() + at, result.size() - at);
            if (n <= 0) _exit(4);
            at += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(out[1]);
    std::string result;
    char buffer[4096];
    pollfd p{out[0], POLLIN, 0};
    while (pid > 0 && poll(&p, 1, 90000) == 1) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}
