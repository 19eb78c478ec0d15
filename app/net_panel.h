// The window's side of the network panel: the session of the last
// "连接网络", and the buttons and boxes that act on it. Every call comes from
// the thread that owns the window (the UI thread); the fields a receiver or
// a sender works with are read here, when its button is pressed.
#pragma once

#include <memory>

#include "core/control_ids.h"
#include "core/window_ops.h"
#include "net/net_session.h"

// The boxes whose changes reach a running session: the window calls
// NetPanel::box_changed whenever one of them changes.
inline constexpr int net_live_boxes[] = {idc::net_hex_rx, idc::net_auto_send};

class NetPanel {
public:
    NetPanel();

    // Runs the action of the panel's button id; false when id is none of them.
    bool command(Window& window, int id);
    // Box id of net_live_boxes is now ticked or not.
    void box_changed(int id, bool ticked);
    // The session of the last start (an idle one before the first).
    const std::shared_ptr<NetSession>& session() const { return session_; }

private:
    void start_receiver(Window& window);
    void start_sender(Window& window);
    void reset_counters(Window& window);

    std::shared_ptr<NetSession> session_;
};
