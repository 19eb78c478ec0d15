// Reads and writes on a descriptor, blocking or not, in one place: each call
// has one deadline, retries an interrupted call, and hands back the system's
// reason with the count, so that every caller can name the operation and
// the cause of a failure.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

using IoClock = std::chrono::steady_clock;
using IoDeadline = IoClock::time_point;
// For a descriptor that never makes a call wait (a regular file).
inline constexpr IoDeadline no_deadline = IoDeadline::max();

struct IoResult {
    std::size_t count = 0;  // bytes moved before the call ended
    // 0, or why the call ended early: the errno of the failing call,
    // ETIMEDOUT when the deadline passed, ECANCELED when the run flag was
    // cleared, EPIPE when the other end hung up (a read of end of file, a
    // poll that saw only POLLHUP).
    int error = 0;

    bool ok() const { return error == 0; }
};

// The deadline `bound` from now, saturated.
IoDeadline deadline_in(std::chrono::milliseconds bound);

// All length bytes, waiting for room while the descriptor takes none, until
// deadline; running, when given, ends such a wait with ECANCELED once it
// reads 0. ok() only when every byte went.
IoResult write_all(int fd, const void* data, std::size_t length, IoDeadline deadline = no_deadline,
                   const std::atomic<int>* running = nullptr);

// Up to budget bytes, as soon as at least one is there, waiting until
// deadline for the first. A non-blocking descriptor polls; running, when
// given, is looked at every few milliseconds while the call waits and ends
// it with ECANCELED once it reads 0. ok() with count > 0, or an error.
IoResult read_some(int fd, void* into, std::size_t budget, IoDeadline deadline,
                   const std::atomic<int>* running = nullptr);

// Waits until fd is readable (or hung up, so that the read that follows
// reports it), until deadline or until running reads 0: 0, ETIMEDOUT,
// ECANCELED or the errno of poll.
int wait_readable(int fd, IoDeadline deadline, const std::atomic<int>* running = nullptr);

// The reason for an error line: the system's text, except for the three
// errors this module gives its own meaning (strerror(ETIMEDOUT) would say
// "Connection timed out" of a serial port).
const char* io_reason(int error);
