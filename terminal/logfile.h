// The console log: every byte the module sends, as it arrived, with a local
// timestamp in front of every line, in logs/w600_com<n>.log under the working
// directory, the logs of earlier opens beside it as .log.1, .log.2, … The
// monitor thread's session opens, writes and closes it; the two buttons hand
// the file or the folder to the desktop's file browser.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

#include "core/window_ops.h"

// "logs/w600_com%d.log" of port comnum.
std::string log_file_name(int comnum);
// The log of one console: the file, the buffer in front of it and where the
// next stamp goes. The monitor thread owns it, as part of its session.
class ConsoleLog {
public:
    ConsoleLog();
    ~ConsoleLog();
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    // Opens the log of comnum: appended to when append ("追加模式"), started
    // afresh otherwise, locked against a second program writing it, its
    // first byte due for a stamp; a log still open is closed first. A log
    // started afresh keeps the earlier ones: the one it replaces becomes
    // <log>.1, the ones before it move one number up, and the oldest beyond
    // "keep" of section "LOG" in quellport.conf (20 without it) goes. When
    // the earlier log cannot be moved aside, the status line says so and
    // the log is appended to it. On failure (another program writes the
    // log, it cannot be created) the status line says so and no log is
    // open. True when the log is open.
    bool open(Window& window, int comnum, bool append);
    // Writes a chunk with the stamps of save2logfile into the log's buffer,
    // which goes to the file once 16 KiB wait there, at the latest 100 ms
    // after its first byte (flush_when_due), and when the log closes. A
    // failed or short write closes the log for this opening of the port,
    // with the file cut back to its last whole chunk; the status line and
    // standard error say so once.
    void chunk(Window& window, const unsigned char* data, int len);
    // Writes what waits in the log's buffer to the file now.
    void flush(Window& window);
    // Writes what waits in the log's buffer once it is due.
    void flush_when_due(Window& window);
    // How long until what waits in the log's buffer is due, at most at_most
    // (also when nothing waits).
    std::chrono::milliseconds due_in(std::chrono::milliseconds at_most) const;
    // Writes out and closes the log if it is open.
    void close();
    bool is_open() const { return logfp != nullptr; }
    // The file's size when it last held whole chunks only.
    off_t whole_size() const { return log_whole_size; }

private:
    void stop_after_write_error(Window& window, int error);

    std::FILE* logfp = nullptr;  // the log file, or nullptr
    std::string log_name;        // its path, for the reports
    off_t log_whole_size = 0;    // its size when it last held whole chunks only
    bool log_stamp_due = true;   // a stamp goes before the next byte written
    // The stream's buffer: glibc takes the size only with the memory.
    std::unique_ptr<char[]> buffer_;
    // The bytes that wait in the buffer, and since when.
    std::size_t waiting_ = 0;
    std::chrono::steady_clock::time_point waiting_since_;
};

// Writes the bytes unchanged, a stamp before the first byte of every line
// (the first one when stamp_due); a line end at the very end of data leaves
// stamp_due set for the next call. Flushes; returns the flush result (0 on
// success).
int save2logfile(std::FILE* fp, const unsigned char* data, int len, bool& stamp_due);
// Writes "<YYYY.MM.DD hh:mm:ss.uuuuuu> " for the current local time; returns
// the count of characters written.
int print_tm2file(std::FILE* fp);

// "打开日志": the log file of port comnum (the port chosen last) in the file
// browser; without a port chosen yet, the status line says to choose one.
// "打开目录": the log folder in the file browser.
// An opener that cannot start or that fails later puts the reason on the
// status line (from a thread of its own: the window must outlive it).
void open_logfile(Window& window, int comnum);
void open_logdir(Window& window);
