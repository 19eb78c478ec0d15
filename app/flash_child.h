// One single-port "quellport flash" run as a child process: the program
// started with an argument vector (no shell), its standard output (the
// event lines) and its standard error (its own words) read through a pipe
// each, line by line.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/flash_event_line.h"

// Cuts a byte stream into lines; a line longer than the limit keeps its
// first limit bytes and loses the rest, so a child cannot grow it.
class LineBuffer {
public:
    static constexpr std::size_t max_line = 4096;
    using Take = std::function<void(std::string_view)>;

    explicit LineBuffer(std::size_t limit = max_line) : limit_(limit) {}

    void feed(const char* bytes, std::size_t count, const Take& take);
    // The unfinished last line, at the end of the stream.
    void finish(const Take& take);

private:
    std::size_t limit_;
    std::string pending_;
    bool cut_ = false;
};

// The two streams of a run.
enum class ChildStream { events, words };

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

    // Lines of both streams, and which one each came on.
    using Take = std::function<void(ChildStream, std::string_view)>;

    // The read end of a stream's pipe while output may still come, else -1.
    int output_fd(ChildStream stream) const { return pipe_of(stream).fd; }
    // Reads what the stream's pipe holds, without waiting; every whole line goes to take.
    void read_output(ChildStream stream, const Take& take);

    // True once the child has ended; its output is read to the end then.
    bool reap(const Take& take);
    bool running() const { return pid_ > 0 && !reaped_; }
    void signal(int sig) const;

    // After reap: the exit status, or -1 when a signal ended the child.
    int exit_status() const { return exit_status_; }
    int end_signal() const { return end_signal_; }

private:
    struct Pipe {
        int fd = -1;
        LineBuffer lines;
    };
    Pipe& pipe_of(ChildStream stream) { return stream == ChildStream::events ? events_ : words_; }
    const Pipe& pipe_of(ChildStream stream) const { return stream == ChildStream::events ? events_ : words_; }
    void close_output(ChildStream stream, const Take& take);

    pid_t pid_ = -1;
    // An event line longer than its limit is kept one byte longer, so that
    // its parser sees it is too long and refuses it.
    Pipe events_{-1, LineBuffer(max_event_line + 1)};
    Pipe words_;
    bool reaped_ = false;
    int exit_status_ = -1;
    int end_signal_ = 0;
    std::string error_;
};
