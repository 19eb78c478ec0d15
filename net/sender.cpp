#include "net/sender.h"

#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>

#include "core/control_ids.h"
#include "core/state.h"
#include "net/connection.h"
#include "net/number_field.h"
#include "serial/hex_text.h"

namespace {
// A character of the program's text takes at most this many bytes (UTF-8).
constexpr std::size_t max_char_bytes = 4;

void set_status(Window& w, std::string_view text)
{
    w.set_text(idc::net_status, text);
}

void count_sent(Window& w, ssize_t n)
{
    std::lock_guard lock(tcpip_txlen_lock);
    tcpip_txlen += static_cast<unsigned>(n);
    show_count(w, idc::net_tx_count, tcpip_txlen.load());
}

// The data of a pass in hex mode: the bytes converted from text before the
// first zero byte. False, with the status set, when there is no memory.
bool convert_hex(Window& w, const char* text, int n, std::unique_ptr<unsigned char[]>& bytes, std::size_t& count)
{
    bytes.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(n)]);
    if (!bytes) {
        set_status(w, "分配内存失败，无法发送HEX数据!");
        return false;
    }
    count = hex_text_to_bytes(text, n, bytes.get());
    return true;
}

// One send of the send area. False when the sender ends: an empty area or a
// failure, whose status is set.
bool send_once(Window& w)
{
    int length = w.text_length(idc::net_tx_view);
    if (length <= 0) return false;
    // The length counts characters; their bytes are what is read.
    std::size_t capacity = std::min<std::size_t>(static_cast<std::size_t>(length) * max_char_bytes + 1, INT_MAX);
    std::unique_ptr<char[]> text(new (std::nothrow) char[capacity]);
    if (!text) {
        set_status(w, "分配内存失败，无法发送数据!");
        return false;
    }
    int n = w.get_text(idc::net_tx_view, text.get(), static_cast<int>(capacity));
    if (n <= 0) {
        set_status(w, "获取发送数据失败!");
        return false;
    }
    const unsigned char* data = reinterpret_cast<const unsigned char*>(text.get());
    std::size_t count = static_cast<std::size_t>(n);
    std::unique_ptr<unsigned char[]> bytes;
    if (w.check_state(idc::net_hex_tx) == BST_CHECKED) {
        if (!convert_hex(w, text.get(), n, bytes, count)) return false;
        data = bytes.get();
    }
    ssize_t sent = send_on_tcpip(data, count);
    bytes.reset();
    text.reset();
    if (sent <= 0) {
        set_status(w, "发送数据失败!");
        return false;
    }
    count_sent(w, sent);
    return true;
}
}  // namespace

std::chrono::milliseconds auto_send_pause(Window& window)
{
    std::chrono::milliseconds pause{std::max(number_field(window, idc::net_interval), 0)};
    return std::min(pause, max_auto_send_pause);
}

void com_tcptx_thread(Window* window)
{
    Window& w = *window;
    // The box is looked at after a send, so the first send goes at once.
    while (send_once(w) && w.check_state(idc::net_auto_send) == BST_CHECKED)
        std::this_thread::sleep_for(auto_send_pause(w));
}

bool start_com_tcptx_thread(Window* window)
{
    try {
        std::thread(com_tcptx_thread, window).detach();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start a sender thread: %s\n", e.what());
        return false;
    }
}
