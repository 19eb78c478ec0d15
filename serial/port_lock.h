// Two programs never share a serial port: whoever opens it takes an
// exclusive advisory lock on it (flock, which keeps out the cooperative
// programs and root) and the exclusive mode of the tty (TIOCEXCL, which
// refuses every further open by a user who is not root). The terminal port
// and the bootloader port take the same lock; within the process a download
// hands the locked descriptor from one to the other, so that no other
// program can step in between.
#pragma once

#include <string>
#include <vector>

// Locks the open port fd: true, or false with errno EBUSY when another
// program holds it (and another errno for any other reason).
bool lock_port(int fd);
// Leaves exclusive mode and closes fd. The mode belongs to the device, not
// to the descriptor: on a pseudo-terminal it outlives the close and would
// refuse the next open to every user but root.
void release_port(int fd);
// Whether errno after a failed open or lock means the port is held.
bool port_is_busy(int error);
// The programs that have the device at path open, each as "name (PID n)",
// found through /proc/*/fd: first the one that holds its lock (which
// /proc/locks tells), then the others in the order of their numbers. Empty
// when none can be seen (another user's programs).
std::vector<std::string> port_holders(const std::string& path);
// The same, joined: "minicom (PID 4711), picocom (PID 4712)".
std::string port_holder(const std::string& path);
