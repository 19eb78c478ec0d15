/*
 * Builds the text a module puts on its console, without keeping any state: the same arguments give
 * the same text. image_summary describes the stored image in one line, and firmware_banner takes
 * such a line ready made, sets it between the chip name and the MAC, and ends with what the chosen
 * firmware prints when it is up. log_line is separate from the boot text and derives both its
 * pattern and its number from the line number.
 */
#include "sim/console_text.h"

#include "sim/crc.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qpsim {

namespace {

constexpr std::array<uint8_t, 4> image_magic = {0x9F, 0xFF, 0xFF, 0xA0};

// Ordinary lines; %u is filled with a number that varies from line to line.
constexpr std::array<const char*, 9> plain_lines = {
    "[I/wifi] scan done, %u networks found",
    "[D/net] rx %u bytes from 192.168.1.10",
    "\x1b[32m[I/sys] heap free %u bytes\x1b[0m",
    "[D/at] idle, uptime %u s",
    "\x1b[36m[I/dhcp] lease renewed, %u s left\x1b[0m",
    "[I/tcp] socket %u connected to 192.168.1.1:8080",
    "[D/pm] tick %u, sleep 10 ms",
    "\x1b[1;34m[I/mqtt] publish id %u\x1b[0m",
    "[D/uart] rx fifo level %u",
};

// Lines with the keywords Error, Warn, Fail, Fatal, ERR in mixed case.
constexpr std::array<const char*, 8> keyword_lines = {
    "\x1b[31m[E/sock] Error: connect refused, code %u\x1b[0m",
    "[W/wifi] warn: weak signal -%u dBm",
    "\x1b[33m[W/mem] WARNING low heap: %u bytes\x1b[0m",
    "[E/ota] FAIL: checksum mismatch in block %u",
    "\x1b[1;31m[F/sys] fatal: watchdog about to fire (%u)\x1b[0m",
    "[E/net] ERR=-%u while sending",
    "[E/dns] eRRoR resolving host (try %u)",
    "[W/sys] fail-safe timer armed for %u s",
};

} // namespace

std::string image_summary(const std::vector<uint8_t>& image)
{
    if (image.empty())
        return "image: none";
    // The size test comes first because std::equal would otherwise read past the end of an image
    // of one to three bytes.
    const bool magic = image.size() >= image_magic.size()
        && std::equal(image_magic.begin(), image_magic.end(), image.begin());
    char text[128];
    std::snprintf(text, sizeof text, "image: %zu bytes, crc32 %08X, magic 9F FF FF A0 %s", image.size(),
                  crc32_ieee(image.data(), image.size()), magic ? "found" : "missing");
    return text;
}

std::string rtthread_logo()
{
    return " \\ | /\r\n- RT -     Thread Operating System\r\n / | \\     3.1.1 build quellport-sim\r\n"
           " 2006 - 2018 Copyright by rt-thread team\r\n";
}

std::string firmware_banner(const Options& options, const std::string& image_line)
{
    const bool w600 = options.chip == Chip::w600;
    std::string text;
    if (w600)
        text += "secboot running...\r\n";
    text += "\r\n";
    text += w600 ? "W600" : "W800";
    text += " quellport-sim, ";
    text += image_line + "\r\nmac " + options.mac + "\r\n";
    switch (options.firmware) {
    case Firmware::w60x:
        text += "AT firmware ready\r\n";
        break;
    case Firmware::esp:
        text += "ready\r\n";
        break;
    case Firmware::rtthread:
        // The shell's banner ends at the prompt with no line end, so echoed input follows on the
        // same line.
        text += rtthread_logo() + "msh />";
        break;
    }
    return text;
}

std::string log_line(uint64_t n)
{
    const bool keyword = n % 10 == 9;
    const char* pattern = keyword ? keyword_lines[(n / 10) % keyword_lines.size()]
                                  : plain_lines[n % plain_lines.size()];
    char text[160];
    std::snprintf(text, sizeof text, pattern, static_cast<unsigned>(n * 37 % 1000 + 1));
    return std::string(text) + "\r\n";
}

} // namespace qpsim
