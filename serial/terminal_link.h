// The open terminal port of one console, shared by the thread that reads it,
// the commands written to it from other threads and an AT chain that borrows
// its replies. One link per port: two consoles, or a console and an AT
// chain on another module, never share a lock.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>

struct TerminalLink {
    // The open port, -1 when closed.
    std::atomic<int> fd{-1};
    // Held by a write of a command and by the close of the port, so that no
    // command goes to a descriptor number that a later open (the bootloader
    // port, a log file) has reused.
    std::mutex write_lock;
    // Read side: one read of the monitor thread; write side: an AT chain
    // from before it drains the port to its last reply, so that the monitor
    // neither consumes nor shows the module's answers.
    std::shared_mutex reply_lock;

    // Closes the port (and releases its lock) and marks it not open, once
    // no command is being written to it.
    void close();
    // Marks the port not open, once no command is being written to it, and
    // hands its descriptor (still open and locked) to the caller; -1 if none.
    int take();
};
