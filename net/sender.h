// The network sender thread of the TCP/UDP panel: sends the send area as it
// stood when the sender started, as typed or converted from hex, over its
// session's connection, once or, while the session's "自动发送" word is set,
// again after every pause of its settings.
#pragma once

#include <memory>

#include "core/window_ops.h"
#include "net/net_session.h"
#include "net/net_settings.h"

void com_tcptx_thread(Window* window, std::shared_ptr<NetSession> session, SendSettings settings);
// Starts com_tcptx_thread as a detached thread; false, with the reason on
// standard error, when the system cannot start one.
bool start_com_tcptx_thread(Window* window, std::shared_ptr<NetSession> session, SendSettings settings);
