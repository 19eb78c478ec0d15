// The console log: every byte the module sends, as it arrived, with a local
// timestamp in front of every line, in logs/w600_com<n>.log under the working
// directory. The monitor thread opens, writes and closes it; the two buttons
// hand the file or the folder to the desktop's file browser.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "core/window_ops.h"

// "logs/w600_com%d.log" of port comnum.
std::string log_file_name(int comnum);
// Opens the log of comnum into logfp: appended to when "追加模式"
// (idc::append_log) is ticked, emptied otherwise, locked against a second
// program writing it, its first byte due for a stamp; a log still open is
// closed first. On failure (another program writes the log, it cannot be
// created) the status line says so and logfp stays empty. True when the log
// is open.
bool open_log(Window& window, int comnum);
// Writes a chunk with the stamps of save2logfile into the log's buffer,
// which goes to the file once 16 KiB wait there, at the latest 100 ms after
// its first byte (flush_log_when_due), and when the log closes. A failed or
// short write closes the log for this opening of the port, with the file cut
// back to its last whole chunk; the status line and standard error say so
// once.
void log_chunk(Window& window, const unsigned char* data, int len);
// Writes what waits in the log's buffer to the file now.
void flush_log(Window& window);
// Writes what waits in the log's buffer once it is due.
void flush_log_when_due(Window& window);
// How long until what waits in the log's buffer is due, at most at_most
// (also when nothing waits).
std::chrono::milliseconds log_due_in(std::chrono::milliseconds at_most);
// Writes out and closes logfp if it is open.
void close_log();

// Writes the bytes unchanged, a stamp before the first byte of every line;
// a line end at the very end of data leaves the next stamp for the next
// call. Flushes; returns the flush result (0 on success).
int save2logfile(std::FILE* fp, const unsigned char* data, int len);
// Writes "<YYYY.MM.DD hh:mm:ss.uuuuuu> " for the current local time; returns
// the count of characters written.
int print_tm2file(std::FILE* fp);

// "打开日志": the current port's log file in the file browser.
// "打开目录": the log folder in the file browser.
// An opener that cannot start or that fails later puts the reason on the
// status line (from a thread of its own: the window must outlive it).
void open_logfile(Window& window);
void open_logdir(Window& window);
