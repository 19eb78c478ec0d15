#include "upgrade/bootloader_commands.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>

#include "serial/crc16.h"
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

namespace {
constexpr std::uint8_t packet_start = 0x21;
// Where the fields begin: the length counts the bytes from the CRC on, the
// CRC covers those from the command on.
constexpr std::size_t length_at = 1;
constexpr std::size_t crc_at = 3;
constexpr std::size_t command_at = 5;

// The rates the bootloader has a rate packet for; any other it is sent back
// to the rate it starts with.
constexpr int bootloader_rates[] = {2000000, 1000000, 921600, 460800, 115200};
constexpr int bootloader_start_rate = 115200;

// Indexed by EraseArea.
constexpr BootCommand erase_commands[] = {BootCommand::erase_secboot, BootCommand::erase_flash,
                                          BootCommand::erase_flash_2m};

void put_le16(BootPacket& packet, std::size_t at, std::uint16_t value)
{
    packet[at] = static_cast<std::uint8_t>(value & 0xFF);
    packet[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void append_le32(BootPacket& packet, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) packet.push_back(static_cast<std::uint8_t>(value >> shift));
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

// Why the reply did not come whole: the result of the read that ended it.
MacResult missing_reply(int last)
{
    if (last == uart_silent) return MacResult::silent;
    if (last == uart_stopped) return MacResult::stopped;
    return MacResult::port_lost;
}
}  // namespace

BootPacket boot_packet(BootCommand command, std::optional<std::uint32_t> argument)
{
    BootPacket packet(command_at, 0);
    packet[0] = packet_start;
    append_le32(packet, static_cast<std::uint32_t>(command));
    if (argument) append_le32(packet, *argument);
    put_le16(packet, length_at, static_cast<std::uint16_t>(packet.size() - crc_at));
    put_le16(packet, crc_at,
             GetCrc16(packet.data() + command_at, static_cast<std::uint16_t>(packet.size() - command_at),
                      crc16_ccitt_false));
    return packet;
}

BootPacket erase_packet(EraseArea area)
{
    const auto index = static_cast<std::size_t>(area);
    if (index >= std::size(erase_commands)) return {};
    return boot_packet(erase_commands[index]);
}

BootPacket mac_query_packet()
{
    return boot_packet(BootCommand::query_mac);
}

BootPacket rate_packet(int rate)
{
    const int sent = has_rate_packet(rate) ? rate : bootloader_start_rate;
    return boot_packet(BootCommand::set_rate, static_cast<std::uint32_t>(sent));
}

int erase_image(BootloaderPort& port, EraseArea area)
{
    const BootPacket packet = erase_packet(area);
    if (packet.empty()) return -1;
    if (port.write(packet.data(), static_cast<int>(packet.size())) <= 0) return -1;
    // Prompts sent before or while the packet went out do not count.
    port.clear();
    auto deadline = steady_clock::now() + erase_bound;
    int prompts = 0;
    int result = -2;
    for (;;) {
        unsigned char byte = 0;
        if (port.blocking_read(&byte, 1, deadline) <= 0) break;
        prompts = is_prompt(byte) ? prompts + 1 : 0;
        if (prompts == 3) {
            result = 0;
            break;
        }
    }
    return result;
}

bool has_rate_packet(int rate)
{
    return std::find(std::begin(bootloader_rates), std::end(bootloader_rates), rate) != std::end(bootloader_rates);
}

int set_wifi_chip_speed(BootloaderPort& port, int rate)
{
    const BootPacket packet = rate_packet(rate);
    return port.write(packet.data(), static_cast<int>(packet.size()));
}

MacReply query_mac(BootloaderPort& port, bool fls)
{
    // Four characters of prefix, twelve hex digits, one byte not looked at.
    constexpr int reply_size = 17;
    char reply[32] = {};
    port.clear();
    MacReply r;
    const BootPacket query = mac_query_packet();
    if (port.write(query.data(), static_cast<int>(query.size())) <= 0) {
        r.result = MacResult::port_lost;
        return r;
    }
    auto deadline = steady_clock::now() + mac_reply_bound;
    int got = 0;
    int last = 0;
    while (got < reply_size) {
        last = port.blocking_read(reinterpret_cast<unsigned char*>(reply) + got, 31 - got, deadline);
        if (last <= 0) break;
        got += last;
        got = drop_leading_prompts(reply, got);
    }
    if (got < reply_size) {
        r.result = missing_reply(last);
        return r;
    }
    reply[16] = '\0';
    r.mac.chip = chip_of_mac_prefix(reply);
    if (strtohexarray(r.mac.address.data(), 6, reply + 4) != 0)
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
    while (prompts < still_prompting_count && port.blocking_read(&byte, 1, deadline) == 1)
        prompts = is_prompt(byte) ? prompts + 1 : 0;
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
