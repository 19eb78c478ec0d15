// Opening a file whose path the user named (a report, an image, a download
// file): the open itself never waits and takes no controlling terminal, and
// only a regular file is kept. A FIFO would block the open until someone
// opened its other end, a device would be driven (a serial port's lines
// raised) or never end; a link to one of them is the same.
#pragma once

#include <string>

// The reason given for a path that is there but is no regular file.
inline constexpr char not_regular_file[] = "not a regular file";

// The descriptor of the regular file at path, opened with flags (O_RDONLY,
// O_WRONLY or O_RDWR with O_APPEND, O_CREAT, O_NOFOLLOW as wanted; O_CLOEXEC
// is added) and mode for a file it creates, in blocking mode; -1 with the
// reason in why: not_regular_file or the system's text of the failed open.
int open_regular_file(const std::string& path, int flags, int mode, std::string& why);
