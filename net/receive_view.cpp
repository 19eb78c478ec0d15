#include "net/receive_view.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/control_ids.h"
#include "serial/hex_view.h"

namespace {
void append_received(Window& w, std::string_view text)
{
    if (text.empty()) return;
    w.append(idc::net_rx_view, text);
    w.scroll_to_end(idc::net_rx_view);
}
}  // namespace

void show_received(Window& window, const unsigned char* data, int n)
{
    n = std::clamp(n, 0, max_receive_chunk);
    // Three characters per byte make room cheaply; deleting at least the
    // excess keeps the area bounded in hex, where a chunk's text is longer.
    window.trim_head(idc::net_rx_view, view_limit, 3 * n);
    if (window.check_state(idc::net_hex_rx) == BST_CHECKED) {
        // 12 405 bytes for the largest chunk.
        char hex[hex_view_size(max_receive_chunk)];
        int length = hex_view(data, n, hex);
        append_received(window, std::string_view(hex, static_cast<std::size_t>(length)));
        return;
    }
    const void* zero = std::memchr(data, 0, static_cast<std::size_t>(n));
    std::size_t length = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data)
                              : static_cast<std::size_t>(n);
    append_received(window, std::string_view(reinterpret_cast<const char*>(data), length));
}
