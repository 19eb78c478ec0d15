// One single-port "quellport flash" run as a child process: the program
// started with an argument vector (no shell), its standard output and
// error read through one pipe, line by line.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Cuts a byte stream into lines; a line longer than max_line keeps its
// first max_line bytes and loses the rest, so a child cannot grow it.
class LineBuffer {
public:
    static constexpr std::size_t max_line = 4096;
    using Take = std::function<void(std::string_view)>;

    void feed(const char* bytes, std::size_t count, const Take& take);
    // The unfinished last line, at the end of the stream.
    void finish(const Take& take);

private:
    std::string pending_;
    bool cut_ = false;
};

class FlashChild {
public:
    FlashChild() = default;
    ~FlashChild();
    FlashChild(const FlashChild&) = delete;
    FlashChild& operator=(const FlashChild&) = delete;

    // Starts program with args (args[0] is the name the program sees);
    // false, with the reason in error(), when it could not be started.
    bool start(const std::string& program, const std::vector<std::string>& args);
    const std::string& error() const { return error_; }

    // The pipe's read end while output may still come, else -1.
    int output_fd() const { return fd_; }
    // Reads what the pipe holds, without waiting; every whole line goes to take.
    void read_output(const LineBuffer::Take& take);

    // True once the child has ended; its output is read to the end then.
    bool reap(const LineBuffer::Take& take);
    bool running() const { return pid_ > 0 && !reaped_; }
    void signal(int sig) const;

    // After reap: the exit status, or -1 when a signal ended the child.
    int exit_status() const { return exit_status_; }
    int end_signal() const { return end_signal_; }

private:
    void close_output(const LineBuffer::Take& take);

    pid_t pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
    int exit_status_ = -1;
    int end_signal_ = 0;
    LineBuffer lines_;
    std::string error_;
};
