/*
 * Appends and takes run under one mutex, so a take splits no append.
 */
#include "terminal/waiting_bytes.h"

#include <algorithm>

void WaitingBytes::add(std::string_view bytes)
{
    std::lock_guard lock(lock_);
    // Never wraps: waiting_ stays within limit.
    const std::size_t room = limit - waiting_.size();
    waiting_.append(bytes.substr(0, std::min(room, bytes.size())));
}

std::string WaitingBytes::take()
{
    std::lock_guard lock(lock_);
    std::string taken;
    taken.swap(waiting_);
    return taken;
}
