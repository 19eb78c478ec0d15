#include "net/receive_view.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/control_ids.h"
#include "terminal/display.h"

namespace {
constexpr int hex_bytes_per_line = 32;
// Three characters per byte, a line feed per full line, the final line feed
// and the terminator: 12 405 bytes for the largest chunk.
constexpr int receive_hex_size = 3 * max_receive_chunk + max_receive_chunk / hex_bytes_per_line + 2;

// The receive area is held just above the log view's limit.
constexpr int receive_area_limit = view_limit;

// Three characters per byte make room cheaply; deleting at least the excess
// keeps the area bounded in hex, where a chunk's text is longer than that.
void trim_receive_area(Window& w, int n)
{
    int length = w.text_length(idc::net_rx_view);
    if (length > receive_area_limit)
        w.delete_head(idc::net_rx_view, std::max(3 * n, length - receive_area_limit));
}

void append_received(Window& w, std::string_view text)
{
    if (text.empty()) return;
    w.append(idc::net_rx_view, text);
    w.scroll_to_end(idc::net_rx_view);
}

// Writes the hex text of n bytes into out (receive_hex_size bytes),
// zero-terminated; returns its length.
int receive_hex_text(const unsigned char* data, int n, char* out)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    n = std::clamp(n, 0, max_receive_chunk);
    char* p = out;
    for (int i = 0; i < n; ++i) {
        *p++ = digits[data[i] >> 4];
        *p++ = digits[data[i] & 0x0F];
        *p++ = ' ';
        if ((i + 1) % hex_bytes_per_line == 0) *p++ = '\n';
    }
    *p++ = '\n';
    *p = '\0';
    return static_cast<int>(p - out);
}
}  // namespace

void show_received(Window& window, const unsigned char* data, int n)
{
    n = std::clamp(n, 0, max_receive_chunk);
    trim_receive_area(window, n);
    if (window.check_state(idc::net_hex_rx) == BST_CHECKED) {
        char hex[receive_hex_size];
        int length = receive_hex_text(data, n, hex);
        append_received(window, std::string_view(hex, static_cast<std::size_t>(length)));
        return;
    }
    const void* zero = std::memchr(data, 0, static_cast<std::size_t>(n));
    std::size_t length = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - data)
                              : static_cast<std::size_t>(n);
    append_received(window, std::string_view(reinterpret_cast<const char*>(data), length));
}
