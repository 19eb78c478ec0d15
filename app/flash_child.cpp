/*
 * Starts a program with its output and error streams on a pipe each, and hands what it writes to a
 * callback line by line. start comes first; read_output then takes whatever a pipe holds without
 * waiting, and reap is called until it returns true. reap also drains and closes both pipes, so
 * the last lines arrive during that call. An object destroyed while its child still runs kills it.
 */
#include "app/flash_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

// A line may arrive split over several calls, since pending_ and cut_ carry over between them. The
// view given to take points into pending_, which is cleared right afterwards, so take must copy
// what it wants to keep. With a limit of 4, "abcdef\n" is taken as "abcd".
void LineBuffer::feed(const char* bytes, std::size_t count, const Take& take)
{
    for (std::size_t i = 0; i < count; ++i) {
        char c = bytes[i];
        if (c == '\n') {
            if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
            take(pending_);
            pending_.clear();
            cut_ = false;
        } else if (pending_.size() < limit_) {
            pending_.push_back(c);
        } else {
            cut_ = true;
        }
    }
}

void LineBuffer::finish(const Take& take)
{
    // A stream that ended in a newline leaves nothing pending, so no extra empty line is taken.
    if (!pending_.empty() || cut_) take(pending_);
    pending_.clear();
    cut_ = false;
}

FlashChild::~FlashChild()
{
    // A reaped pid may already belong to another process, so only a running child is killed.
    // SIGKILL cannot be caught, so the wait ends, and it leaves no zombie behind.
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (Pipe* p : {&events_, &words_})
        if (p->fd >= 0) close(p->fd);
}

namespace {
// Both ends of a pipe, or the reason it could not be made.
bool make_pipe(int fds[2], std::string& error)
{
    // With close-on-exec, the child keeps only the copies that dup2 puts on its standard streams.
    if (pipe2(fds, O_CLOEXEC) == 0) return true;
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
}
}  // namespace

bool FlashChild::start(const std::string& program, const std::vector<std::string>& args)
{
    int events[2], words[2];
    if (!make_pipe(events, error_)) return false;
    if (!make_pipe(words, error_)) {
        close(events[0]);
        close(events[1]);
        return false;
    }
    std::vector<char*> argv;
    // The pointers borrow from args, which stays alive until the spawn has returned.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, events[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, words[1], STDERR_FILENO);
    // The stop signals act in the child as they do for a run of its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    // The set is still empty here, so the child starts with no signal blocked. Only then is it
    // filled for the default actions; swapping the steps would block both signals.
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int r = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must go, or read would never report the end of the stream.
    close(events[1]);
    close(words[1]);
    // posix_spawn returns the error number instead of setting errno.
    if (r != 0) {
        pid_ = -1;
        close(events[0]);
        close(words[0]);
        error_ = "cannot start " + program + ": " + std::strerror(r);
        return false;
    }
    events_.fd = events[0];
    words_.fd = words[0];
    for (int fd : {events_.fd, words_.fd}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

void FlashChild::read_output(ChildStream stream, const Take& take)
{
    Pipe& p = pipe_of(stream);
    const LineBuffer::Take take_line = [&](std::string_view line) { take(stream, line); };
    char buffer[4096];
    while (p.fd >= 0) {
        ssize_t n = read(p.fd, buffer, sizeof buffer);
        if (n > 0) {
            p.lines.feed(buffer, static_cast<std::size_t>(n), take_line);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            // Zero bytes mean that no write end is open any more; a read error ends the stream
            // too. close_output sets fd to -1, which ends the loop.
            close_output(stream, take);
        }
    }
}

void FlashChild::close_output(ChildStream stream, const Take& take)
{
    Pipe& p = pipe_of(stream);
    p.lines.finish([&](std::string_view line) { take(stream, line); });
    close(p.fd);
    p.fd = -1;
}

bool FlashChild::reap(const Take& take)
{
    // False before a start, true again on calls after the child was reaped.
    if (!running()) return reaped_;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) return false;
    reaped_ = true;
    // Without a status (the child was reaped elsewhere) the end is unknown: -1 and no signal.
    if (r == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        end_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    // Every writer of the pipes has ended with the child: what is left is
    // there to read, and then the end.
    for (ChildStream stream : {ChildStream::events, ChildStream::words}) {
        read_output(stream, take);
        // A pipe is still open here if another process holds its write end; it is closed without
        // waiting for that one.
        if (pipe_of(stream).fd >= 0) close_output(stream, take);
    }
    return true;
}

void FlashChild::signal(int sig) const
{
    // Without the check, a pid_ of -1 would make kill signal every process it may reach.
    if (running()) kill(pid_, sig);
}
