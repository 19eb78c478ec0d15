// The network sender thread of the TCP/UDP panel: sends the send area
// idc::net_tx_view over the receiver's connection, as typed or converted from
// hex, once or, while idc::net_auto_send "自动发送" is ticked, again after
// every pause of idc::net_interval.
#pragma once

#include <chrono>

#include "core/window_ops.h"

// Longest auto-send pause: a bigger interval is held at 24 days.
inline constexpr std::chrono::milliseconds max_auto_send_pause{24LL * 24 * 60 * 60 * 1000};

void com_tcptx_thread(Window* window);
// Starts com_tcptx_thread as a detached thread; false, with the reason on
// standard error, when the system cannot start one.
bool start_com_tcptx_thread(Window* window);
// The pause between two auto-sends: the milliseconds of idc::net_interval, from 0 to
// max_auto_send_pause.
std::chrono::milliseconds auto_send_pause(Window& window);
