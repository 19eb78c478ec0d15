/*
 * Gives up the descriptor by an exchange, so that only one caller gets it.
 */
#include "serial/terminal_link.h"

#include "serial/port_lock.h"

void TerminalLink::close()
{
    int open = take();
    if (open >= 0) release_port(open);
}

int TerminalLink::take()
{
    std::lock_guard lock(write_lock);
    return fd.exchange(-1);
}
