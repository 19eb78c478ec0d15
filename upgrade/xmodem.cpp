#include "upgrade/xmodem.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/control_ids.h"
#include "core/state.h"
#include "serial/bootloader_port.h"
#include "serial/hex_text.h"
#include "upgrade/upgrade_texts.h"

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t EOT = 0x04;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;

// A block is sent once plus once after each of this many NAKs in a row.
constexpr int nak_limit = 101;
// The bootloader programs a block and answers within tens of milliseconds;
// this is on top of the time the packet itself needs on the wire.
constexpr auto reply_grace = 3s;
// A receiver that refuses the end of the transfer this often never takes it.
constexpr int eot_tries = 10;
// The bootloader prompts several times a second while it waits; without a
// prompt in this time the first block goes out all the same.
constexpr auto first_prompt_bound = 1s;

constexpr char text_unknown_reply[] = "未知的协议[%x]，固件发送失败，可复位模块重试!";

// How long the reply to count bytes just handed to the driver may take:
// their time on the wire at the port's rate, plus the grace.
milliseconds reply_bound(int count)
{
    int rate = uart_get_speed();
    long long wire_ms = rate > 0 ? (static_cast<long long>(count) * 10 * 1000 + rate - 1) / rate : 0;
    return duration_cast<milliseconds>(reply_grace) + milliseconds(wire_ms);
}

// Writes the bytes and waits for one reply byte: 1, or the uart_* result
// that ended the wait.
int send_and_await(const std::uint8_t* bytes, int count, std::uint8_t& reply)
{
    if (uart_write(bytes, count) != count) return uart_failed;
    uart_set_block(1, reply_bound(count));
    return uart_read(&reply, 1);
}

void show_wait_failure(Window& window, int result)
{
    if (result == uart_stopped)
        window.set_text(idc::status, text_stopped);
    else if (result == uart_silent)
        window.set_text(idc::status, text_block_silent);
    else
        window.set_text(idc::status, text_port_lost);
}

void show_progress(Window& window, long long sent, long long size)
{
    char text[64];
    std::snprintf(text, sizeof text, text_progress, static_cast<int>(sent * 100 / size));
    window.set_text(idc::status, text);
}

// Ends the transfer with EOT until the receiver acknowledges it.
int send_end(Window& window, bool fls, int tool_resets)
{
    for (int tries = 0; tries < eot_tries; ++tries) {
        std::uint8_t reply = 0;
        int r = send_and_await(&EOT, 1, reply);
        if (r == uart_silent || (r > 0 && reply != ACK)) continue;
        if (r < 0) {
            show_wait_failure(window, r);
            return xmodem_failed;
        }
        window.set_text(idc::status, fls && tool_resets == 0 ? text_done_reset_by_hand : text_done);
        return xmodem_sent;
    }
    window.set_text(idc::status, text_eot_refused);
    return xmodem_failed;
}

// The bootloader prompts until the first block arrives; a prompt already on
// its way when the block goes out would be read as the block's reply. Right
// after a fresh prompt the next one is a whole prompt interval away.
void wait_for_fresh_prompt()
{
    uart_clear();
    auto deadline = steady_clock::now() + first_prompt_bound;
    std::uint8_t byte = 0;
    for (;;) {
        uart_set_block(1, std::max(0ms, ceil<milliseconds>(deadline - steady_clock::now())));
        if (uart_read(&byte, 1) != 1 || byte == 'C' || byte == 'P') break;
    }
    uart_clear();
}

}  // namespace

void xmodem_build_packet(XmodemPacket& packet, unsigned block, const std::uint8_t* data, int count)
{
    packet[0] = STX;
    packet[1] = static_cast<std::uint8_t>(block & 0xFF);
    packet[2] = static_cast<std::uint8_t>(255 - (block & 0xFF));
    if (count > 0) std::memcpy(packet.data() + 3, data, static_cast<std::size_t>(count));
    std::memset(packet.data() + 3 + count, 0x00, static_cast<std::size_t>(xmodem_block_size - count));
    std::uint16_t crc = GetCrc16(packet.data() + 3, xmodem_block_size);
    packet[xmodem_packet_size - 2] = static_cast<std::uint8_t>(crc >> 8);
    packet[xmodem_packet_size - 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

bool is_fls_image(const char* path)
{
    static constexpr char mark[] = ".fls";
    for (const char* p = path; *p; ++p) {
        std::size_t i = 0;
        while (mark[i] && p[i] && std::tolower(static_cast<unsigned char>(p[i])) == mark[i]) ++i;
        if (mark[i] == '\0') return true;
    }
    return false;
}

int xmodem_download(Window& window, const char* path, std::span<const std::uint8_t> image, int tool_resets)
{
    bool fls = is_fls_image(path);
    long long size = static_cast<long long>(image.size());

    wait_for_fresh_prompt();
    std::uint8_t reply = ACK;
    unsigned block = 0;
    long long sent = 0;
    int naks = 0;
    int result = xmodem_failed;
    XmodemPacket packet{};
    for (;;) {
        if (entryupd.load() == 0) {
            window.set_text(idc::status, text_stopped);
            break;
        }
        if (reply == ACK) {
            naks = 0;
            ++block;
            std::size_t n = std::min<std::size_t>(xmodem_block_size, image.size() - static_cast<std::size_t>(sent));
            if (n == 0) {
                result = send_end(window, fls, tool_resets);
                break;
            }
            xmodem_build_packet(packet, block, image.data() + sent, static_cast<int>(n));
            sent += static_cast<long long>(n);
            int r = send_and_await(packet.data(), xmodem_packet_size, reply);
            if (r < 0) {
                show_wait_failure(window, r);
                break;
            }
            if (reply == ACK && size > 0) show_progress(window, sent, size);
        } else if (reply == NAK) {
            if (naks == nak_limit) {
                window.set_text(idc::status, text_too_many_naks);
                break;
            }
            ++naks;
            int r = send_and_await(packet.data(), xmodem_packet_size, reply);
            if (r < 0) {
                show_wait_failure(window, r);
                break;
            }
        } else {
            char text[128];
            std::snprintf(text, sizeof text, text_unknown_reply, static_cast<unsigned>(reply));
            window.set_text(idc::status, text);
            break;
        }
    }
    uart_set_block(0);
    return result;
}
