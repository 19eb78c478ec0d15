// Process-wide application state, one place for all of it. Words that one
// thread writes and another polls are atomics.
// Only the flags and paths of a signal or exit handler stay beside it
// (app/child_group.cpp, app/port_arg.cpp, update/download_file.cpp): such a
// handler may touch nothing else.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <sys/types.h>

#include "core/colour.h"

// Serial terminal
extern std::atomic<int> comnum;       // number behind "COM" of the chosen port, 0 until chosen
extern std::atomic<int> com_bdrate;   // terminal rate
extern std::atomic<int> xcom_bdrate;  // firmware download rate
extern std::atomic<int> comused;      // the monitor thread keeps polling while non-zero
extern std::atomic<int> entryupd;     // a firmware download is requested or running
// Set from a press of "打开串口" until its monitor thread has ended, so that a
// second press before the thread has disabled the button starts no second one.
extern std::atomic<bool> monitor_thread_alive;
// Set from a press of a configuration button until its chain's worker has
// made its last window call: one chain at a time.
extern std::atomic<bool> conf_chain_alive;

inline constexpr int strFilename_size = 260;
extern char strFilename[strFilename_size];  // chosen firmware path, zero-terminated
// The file button stays usable during a download, so the path is written and
// copied only under this lock.
extern std::mutex strFilename_lock;

// Display flags, read from the top bar when the port opens.
extern std::atomic<int> colorlog;
extern std::atomic<int> hexshow;
extern std::atomic<int> hexsend;

// Monitor-thread display state, carried from one chunk to the next.
extern Rgb logcf;         // colour of the text appended to the log view
extern int lastisr;       // the previous chunk ended in CR
extern int lastlogkey;    // colour carried into the next chunk: 0 none, 1 red, 2 blue
// The longest ESC "[" sequence, its final byte included; a longer run is no
// sequence and is shown as it is.
inline constexpr std::size_t escape_max = 32;
extern unsigned char escape_carry[escape_max];  // a sequence the last chunk ended in
extern std::size_t escape_carried;              // its length, 0 when none

// The log file of the monitor thread, touched by no other thread.
extern std::FILE* logfp;         // the log file, or nullptr
extern std::string log_name;     // its path, for the reports
extern off_t log_whole_size;     // its size when it last held whole chunks only
extern bool log_stamp_due;       // a stamp goes before the next byte written

// Chunk buffers of the monitor thread.
extern unsigned char combuf[1024];
extern unsigned char combuf2[1024];
extern unsigned char combuf3[1024];
extern unsigned char combuf4[3072];
extern unsigned char combuf5[1056];  // a chunk, and an escape sequence carried over in front
