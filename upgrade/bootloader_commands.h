// What the tool says to the chip's ROM bootloader besides the XMODEM
// transfer: erase, rate change and MAC query packets, and the ESC bursts
// that keep a freshly reset module in the bootloader. The bootloader port
// must be open.
//
// Packet: 0x21, length of the rest (2 bytes LE), CRC-16/CCITT-FALSE of the
// bytes after the CRC (2 bytes LE), command code (4 bytes LE), and for the
// rate command the rate (4 bytes LE).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "serial/bootloader_port.h"
#include "upgrade/download_events.h"

using BootPacket = std::vector<std::uint8_t>;

// The command codes of the bootloader.
enum class BootCommand : std::uint32_t {
    set_rate = 0x31,
    erase_flash = 0x32,
    query_mac = 0x38,
    erase_secboot = 0x3F,
    erase_flash_2m = 0x48,
};

// The packet of command, with its argument when it takes one.
BootPacket boot_packet(BootCommand command, std::optional<std::uint32_t> argument = std::nullopt);
// The erase packet of area; empty for a value that is none of the three.
BootPacket erase_packet(EraseArea area);
BootPacket mac_query_packet();
// The rate packet the bootloader gets for a requested rate: one with a rate
// packet of its own (has_rate_packet) gets it, every other rate 115200's.
BootPacket rate_packet(int rate);

// The bytes the bootloader sends while it waits for a command or a transfer.
inline bool is_prompt(unsigned char byte)
{
    return byte == 'C' || byte == 'P';
}

// 0 when the bootloader prompts three times in a row after the erase; -1 if
// nothing could be sent (or area is none of the three); -2 if the wait for
// the prompts failed (no prompts within the bound, stop, port failure).
int erase_image(BootloaderPort& port, EraseArea area);
// 13 when the rate packet was sent, -1 otherwise. Awaits no reply.
int set_wifi_chip_speed(BootloaderPort& port, int rate);
// Whether the bootloader has a rate packet for rate (115200, 460800,
// 921600, 1000000, 2000000); any other rate leaves it at 115200.
bool has_rate_packet(int rate);

enum class MacResult {
    read,        // address and chip hold the reply
    use_fls,     // a "Mac:" reply (W800) while the image is not .fls
    unreadable,  // no twelve hex digits after the prefix
    silent,      // no whole reply within its bound
    stopped,     // the run flag was cleared while waiting
    port_lost,   // the query could not be sent, or a read found the port failed
};
struct MacReply {
    MacResult result = MacResult::unreadable;
    MacEvent mac;  // the address and the chip its prefix names, when read
};
// Queries the MAC; fls: the image to write is an .fls image.
MacReply query_mac(BootloaderPort& port, bool fls);
// After a written image: whether the module still prompts within about a
// second (two prompt bytes in a row), that is, still waits in its
// bootloader. A module that started its application sends nothing, or its
// console, which ends the wait no later; false also when the wait was
// stopped or the port failed.
bool still_prompting(BootloaderPort& port);
// duration / 10 ESC bytes, 10 ms apart: the result of the last write, 0 if
// none was sent.
int send_esc2uart(BootloaderPort& port, int duration);
