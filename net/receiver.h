// The network receiver thread of the TCP/UDP panel: opens the connection
// that its settings describe, shows what arrives, and closes it again once
// its session's tcpiprun is cleared.
#pragma once

#include <memory>

#include "core/window_ops.h"
#include "net/net_session.h"
#include "net/net_settings.h"

// session is fresh and set to run (tcpiprun non-zero); it is handed to the
// senders that a TCP server starts on accept.
void com_tcprx_thread(Window* window, std::shared_ptr<NetSession> session, ReceiverSettings settings);
