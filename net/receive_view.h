// The receive area idc::net_rx_view of the network panel: every received
// chunk is shown there as text or as hex, and the area's head is trimmed to
// keep it short.
#pragma once

#include "core/window_ops.h"

// The largest chunk the receiver reads in one call.
inline constexpr int max_receive_chunk = 4092;

// Shows n received bytes (1 ≤ n ≤ max_receive_chunk) at the end of the
// receive area: when idc::net_hex_rx is ticked as the hex view
// (serial/hex_view.h), else as text up to the first zero byte. An area over
// view_limit first loses characters from its front.
void show_received(Window& window, const unsigned char* data, int n);
