#include "upgrade/bootloader_commands.h"

#include <chrono>
#include <cstring>

#include "serial/hex_text.h"

using namespace std::chrono;
using namespace std::chrono_literals;

// The slowest chip erase of a 2 MB NOR flash is well under this; the
// bootloader sends nothing until it is done.
constexpr auto erase_bound = 90s;
// The bootloader answers the MAC query within a few milliseconds.
constexpr auto mac_reply_bound = 3s;
// A bootloader that waits prompts many times a second; two prompt bytes in
// a row, not a C or P in the text of a console at the same rate.
constexpr auto still_prompting_bound = 1s;
constexpr int still_prompting_count = 2;

const BootPacket9 erase_packets[3] = {
    {0x21, 0x06, 0x00, 0xC7, 0x7C, 0x3F, 0x00, 0x00, 0x00},
    {0x21, 0x06, 0x00, 0x41, 0x45, 0x32, 0x00, 0x00, 0x00},
    {0x21, 0x06, 0x00, 0x9F, 0x6F, 0x48, 0x00, 0x00, 0x00},
};
const BootPacket9 mac_query_packet = {0x21, 0x06, 0x00, 0xEA, 0x2D, 0x38, 0x00, 0x00, 0x00};

namespace {
constexpr BootPacket13 rate_460800 = {0x21, 0x0A, 0x00, 0x07, 0x00, 0x31, 0x00, 0x00, 0x00, 0x00, 0x08, 0x07, 0x00};
constexpr BootPacket13 rate_921600 = {0x21, 0x0A, 0x00, 0x5D, 0x50, 0x31, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00};
constexpr BootPacket13 rate_1000000 = {0x21, 0x0A, 0x00, 0x5E, 0x3D, 0x31, 0x00, 0x00, 0x00, 0x40, 0x42, 0x0F, 0x00};
constexpr BootPacket13 rate_2000000 = {0x21, 0x0A, 0x00, 0xEF, 0x2A, 0x31, 0x00, 0x00, 0x00, 0x80, 0x84, 0x1E, 0x00};
constexpr BootPacket13 rate_115200 = {0x21, 0x0A, 0x00, 0x97, 0x4B, 0x31, 0x00, 0x00, 0x00, 0x00, 0xC2, 0x01, 0x00};

// The time left until deadline, as a read bound (never negative).
milliseconds left_until(steady_clock::time_point deadline)
{
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    return left > 0ms ? left : 0ms;
}

// A prompt the bootloader sent just before it saw the query arrives after
// the discard and ahead of the reply; the reply's prefix ("MAC:", "Mac:")
// never starts with a prompt byte. Returns the count left.
int drop_leading_prompts(char* reply, int got)
{
    int skip = 0;
    while (skip < got && is_prompt(static_cast<unsigned char>(reply[skip]))) ++skip;
    std::memmove(reply, reply + skip, static_cast<std::size_t>(got - skip));
    std::memset(reply + got - skip, 0, static_cast<std::size_t>(skip));
    return got - skip;
}

// Reads one byte with a blocking read bounded by the deadline.
int read_byte_until(BootloaderPort& port, unsigned char& byte, steady_clock::time_point deadline)
{
    port.set_block(true, left_until(deadline));
    return port.read(&byte, 1);
}

// Why the reply did not come whole: the result of the read that ended it.
MacResult missing_reply(int last)
{
    if (last == uart_silent) return MacResult::silent;
    if (last == uart_stopped) return MacResult::stopped;
    return MacResult::port_lost;
}
}  // namespace

const BootPacket13& rate_packet(int rate)
{
    switch (rate) {
    case 460800: return rate_460800;
    case 921600: return rate_921600;
    case 1000000: return rate_1000000;
    case 2000000: return rate_2000000;
    default: return rate_115200;
    }
}

int erase_image(BootloaderPort& port, EraseArea area)
{
    const auto index = static_cast<std::size_t>(area);
    if (index >= std::size(erase_packets)) return -1;
    const BootPacket9& packet = erase_packets[index];
    if (port.write(packet.data(), static_cast<int>(packet.size())) <= 0) return -1;
    // Prompts sent before or while the packet went out do not count.
    port.clear();
    auto deadline = steady_clock::now() + erase_bound;
    int prompts = 0;
    int result = -2;
    for (;;) {
        unsigned char byte = 0;
        if (read_byte_until(port, byte, deadline) <= 0) break;
        prompts = is_prompt(byte) ? prompts + 1 : 0;
        if (prompts == 3) {
            result = 0;
            break;
        }
    }
    port.set_block(false);
    return result;
}

bool has_rate_packet(int rate)
{
    return rate == 115200 || &rate_packet(rate) != &rate_115200;
}

int set_wifi_chip_speed(BootloaderPort& port, int rate)
{
    const BootPacket13& packet = rate_packet(rate);
    return port.write(packet.data(), static_cast<int>(packet.size()));
}

MacReply query_mac(BootloaderPort& port, bool fls)
{
    // Four characters of prefix, twelve hex digits, one byte not looked at.
    constexpr int reply_size = 17;
    char reply[32] = {};
    port.clear();
    MacReply r;
    if (port.write(mac_query_packet.data(), static_cast<int>(mac_query_packet.size())) <= 0) {
        r.result = MacResult::port_lost;
        return r;
    }
    auto deadline = steady_clock::now() + mac_reply_bound;
    int got = 0;
    int last = 0;
    while (got < reply_size) {
        port.set_block(true, left_until(deadline));
        last = port.read(reinterpret_cast<unsigned char*>(reply) + got, 31 - got);
        if (last <= 0) break;
        got += last;
        got = drop_leading_prompts(reply, got);
    }
    port.set_block(false);
    if (got < reply_size) {
        r.result = missing_reply(last);
        return r;
    }
    reply[16] = '\0';
    r.mac.chip = chip_of_mac_prefix(reply);
    if (__strtohexarray(r.mac.address.data(), 6, reply + 4) != 0)
        r.result = MacResult::unreadable;
    else if (r.mac.chip == ChipKind::w800 && !fls)
        r.result = MacResult::use_fls;
    else
        r.result = MacResult::read;
    return r;
}

bool still_prompting(BootloaderPort& port)
{
    auto deadline = steady_clock::now() + still_prompting_bound;
    int prompts = 0;
    unsigned char byte = 0;
    while (prompts < still_prompting_count && read_byte_until(port, byte, deadline) == 1)
        prompts = is_prompt(byte) ? prompts + 1 : 0;
    port.set_block(false);
    return prompts == still_prompting_count;
}

int send_esc2uart(BootloaderPort& port, int duration)
{
    static const unsigned char esc = 0x1B;
    int result = 0;
    for (int i = 0; i < duration / 10; ++i) {
        result = port.write(&esc, 1);
        delay_ms(10);
    }
    return result;
}
