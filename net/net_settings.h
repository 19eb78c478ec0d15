// What the network panel's fields say when a button is pressed, read once
// on the UI thread and handed to the thread that acts on it: the receiver's
// mode and address at "连接网络", a send's data and pause at "发送数据". A
// running thread never reads a field back; the boxes that still take effect
// while it runs are words of its session (net/net_session.h).
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "core/window_ops.h"

// Longest auto-send pause: a bigger interval is held at 24 days.
inline constexpr std::chrono::milliseconds max_auto_send_pause{24LL * 24 * 60 * 60 * 1000};

struct SendSettings {
    // Why the send area gives nothing to send: empty (no text, status left
    // alone), or a read that failed, with its status text.
    enum class Refusal { none, empty, no_memory, unreadable };
    Refusal refusal = Refusal::empty;
    std::string text;  // the send area's bytes
    bool hex = false;  // "16进制显示发送": text is hex, converted before sending
    std::chrono::milliseconds pause{0};  // between two auto-sends
};

struct ReceiverSettings {
    bool server = false;
    bool udp = false;
    in_addr_t address = INADDR_NONE;  // the peer of a client, network byte order
    std::uint16_t port = 0;           // host byte order
    bool hex_rx = false;              // "16进制显示接收" at the start
    bool auto_send = false;           // "自动发送" at the start
    bool send_on_accept = false;      // "连接后自动发送": a TCP server sends to each client it accepts
    SendSettings on_accept;           // what it sends then
};

// The send area, "16进制显示发送" and the auto-send pause.
SendSettings read_send_settings(Window& window);
// The mode boxes, address and port fields, the receive boxes, and the
// send settings for a TCP server's sends on accept.
ReceiverSettings read_receiver_settings(Window& window);
// The pause between two auto-sends: the milliseconds of idc::net_interval,
// from 0 to max_auto_send_pause.
std::chrono::milliseconds auto_send_pause(Window& window);
