#include "atconf/at_chain.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "core/state.h"
#include "serial/terminal_port.h"

namespace {
void name_command(char (&out)[32], std::string_view command)
{
    std::string_view name = command.substr(0, command.find_first_of("=\r\n"));
    std::size_t n = name.size() < sizeof out - 1 ? name.size() : sizeof out - 1;
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}
}  // namespace

bool AtChain::exchange(const char* command, char** ok_position)
{
    int result = send_atcmd_with_resp(window_, fd_, command, reply_, ok_position, at_reply_size);
    if (result == at_ok) return true;
    result_.outcome = ChainResult::Outcome::failed;
    result_.result = result;
    name_command(result_.command, command);
    return false;
}

ChainResult run_at_chain(Window& window, const std::function<void(AtChain&)>& body)
{
    const ChainResult no_port = chain_outcome(ChainResult::Outcome::no_port);
    if (comfd == -1) return no_port;
    std::unique_lock chain_owns_replies(atcmdlock);
    // The port cannot be closed, and its number handed to another open,
    // while the chain still writes and reads it.
    std::lock_guard port_stays_open(comfd_write_lock);
    int fd = comfd;
    if (fd == -1) return no_port;
    ClearReceiveBuffer(fd);
    AtChain chain(window, fd);
    body(chain);
    return chain.result();
}
