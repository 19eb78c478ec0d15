#include "upgrade/xmodem.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/text_search.h"
#include "serial/crc16.h"
#include "upgrade/bootloader_commands.h"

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

// How long the reply to count bytes just handed to the driver may take:
// their time on the wire at the port's rate, plus the grace.
milliseconds reply_bound(const BootloaderPort& port, int count)
{
    int rate = port.speed();
    long long wire_ms = rate > 0 ? (static_cast<long long>(count) * 10 * 1000 + rate - 1) / rate : 0;
    return duration_cast<milliseconds>(reply_grace) + milliseconds(wire_ms);
}

// Writes the bytes and waits for one reply byte: 1, or the uart_* result
// that ended the wait.
int send_and_await(BootloaderPort& port, const std::uint8_t* bytes, int count, std::uint8_t& reply)
{
    if (port.write(bytes, count) != count) return uart_failed;
    return port.blocking_read(&reply, 1, steady_clock::now() + reply_bound(port, count));
}

// The transfer ends in the send phase.
Outcome ended(Ending ending, Failure failure = Failure::none)
{
    return ended_with(ending, DownloadPhase::send, failure);
}

Outcome failed(Failure failure)
{
    return ended(Ending::failed, failure);
}

// The outcome of a wait for a reply that brought none.
Outcome wait_failure(const BootloaderPort& port, int result)
{
    if (result == uart_stopped) return ended(Ending::stopped);
    if (result == uart_silent) return failed(Failure::no_reply);
    Outcome o = ended(Ending::port_lost);
    o.error = port.loss().error;
    return o;
}

// Ends the transfer with EOT until the receiver acknowledges it.
Outcome send_end(BootloaderPort& port, bool fls, bool tool_resets)
{
    for (int tries = 0; tries < eot_tries; ++tries) {
        std::uint8_t reply = 0;
        int r = send_and_await(port, &EOT, 1, reply);
        if (r == uart_silent || (r > 0 && reply != ACK)) continue;
        if (r < 0) return wait_failure(port, r);
        return ended(fls && !tool_resets ? Ending::written_reset_by_hand : Ending::written);
    }
    return failed(Failure::eot_refused);
}

// The bootloader prompts until the first block arrives; a prompt already on
// its way when the block goes out would be read as the block's reply. Right
// after a fresh prompt the next one is a whole prompt interval away.
void wait_for_fresh_prompt(BootloaderPort& port)
{
    port.clear();
    auto deadline = steady_clock::now() + first_prompt_bound;
    for (std::uint8_t byte = 0; port.blocking_read(&byte, 1, deadline) == 1;)
        if (is_prompt(byte)) break;
    port.clear();
}

// The transfer from the first block to the acknowledged EOT.
Outcome send_blocks(BootloaderPort& port, std::span<const std::uint8_t> image, bool fls, bool tool_resets,
                    DownloadObserver& observer)
{
    const long long size = static_cast<long long>(image.size());
    std::uint8_t reply = ACK;
    unsigned block = 0;
    long long sent = 0;
    int naks = 0;
    XmodemPacket packet{};
    for (;;) {
        if (port.stop_requested()) return ended(Ending::stopped);
        if (reply == ACK) {
            naks = 0;
            ++block;
            std::size_t n = std::min<std::size_t>(xmodem_block_size, image.size() - static_cast<std::size_t>(sent));
            if (n == 0) return send_end(port, fls, tool_resets);
            xmodem_build_packet(packet, block, image.data() + sent, static_cast<int>(n));
            sent += static_cast<long long>(n);
            int r = send_and_await(port, packet.data(), xmodem_packet_size, reply);
            if (r < 0) return wait_failure(port, r);
            if (reply == ACK && size > 0)
                observer.on_event(ProgressEvent{static_cast<int>(sent * 100 / size), sent, size});
        } else if (reply == NAK) {
            if (naks == nak_limit) return failed(Failure::too_many_naks);
            ++naks;
            observer.on_event(ResendEvent{block, naks});
            int r = send_and_await(port, packet.data(), xmodem_packet_size, reply);
            if (r < 0) return wait_failure(port, r);
        } else {
            Outcome o = failed(Failure::unknown_reply);
            o.reply = reply;
            return o;
        }
    }
}

}  // namespace

void xmodem_build_packet(XmodemPacket& packet, unsigned block, const std::uint8_t* data, int count)
{
    packet[0] = STX;
    packet[1] = static_cast<std::uint8_t>(block & 0xFF);
    packet[2] = static_cast<std::uint8_t>(255 - (block & 0xFF));
    if (count > 0) std::memcpy(packet.data() + 3, data, static_cast<std::size_t>(count));
    std::memset(packet.data() + 3 + count, 0x00, static_cast<std::size_t>(xmodem_block_size - count));
    std::uint16_t crc = GetCrc16(packet.data() + 3, xmodem_block_size, crc16_xmodem);
    packet[xmodem_packet_size - 2] = static_cast<std::uint8_t>(crc >> 8);
    packet[xmodem_packet_size - 1] = static_cast<std::uint8_t>(crc & 0xFF);
}

bool is_fls_image(const char* path)
{
    return find_folded(path, ".fls") != nullptr;
}

Outcome xmodem_download(BootloaderPort& port, std::span<const std::uint8_t> image, bool fls, bool tool_resets,
                        DownloadObserver& observer)
{
    wait_for_fresh_prompt(port);
    return send_blocks(port, image, fls, tool_resets, observer);
}
