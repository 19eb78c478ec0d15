// What a thread of the test process is doing, seen from /proc: lets a test
// wait until the call under test is blocked in poll() or has read its
// input, instead of sleeping and hoping that it has.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>

#include <fstream>
#include <string>

// The system call thread tid is in, -1 while it runs on the CPU or when
// it cannot be told.
inline long current_syscall(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return in >> number ? number : -1;
}

// Whether thread tid waits in poll() (or ppoll, which the C library may
// use for it).
inline bool waits_in_poll(pid_t tid)
{
    const long n = current_syscall(tid);
#ifdef SYS_poll
    if (n == SYS_poll) return true;
#endif
    return n == SYS_ppoll;
}

// A counter of the thread's input/output accounting: "rchar:" (bytes read
// by its read calls) or "syscr:" (its read calls); -1 if unknown.
inline long long io_count(pid_t tid, const std::string& key)
{
    std::ifstream io("/proc/self/task/" + std::to_string(tid) + "/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value)
        if (name == key) return value;
    return -1;
}

inline long long bytes_read(pid_t tid)
{
    return io_count(tid, "rchar:");
}
