#include "upgrade/upgrade.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "core/control_ids.h"
#include "core/state.h"
#include "serial/bootloader_port.h"
#include "serial/port_names.h"
#include "serial/terminal_port.h"
#include "terminal/port_list.h"
#include "upgrade/bootloader_commands.h"
#include "upgrade/firmware_image.h"
#include "upgrade/line_reset.h"
#include "upgrade/upgrade_texts.h"
#include "upgrade/xmodem.h"

namespace {

using namespace std::chrono_literals;

// The bootloader needs this to switch its own rate after the rate packet,
// and again before it listens at the console rate after a failed transfer.
constexpr auto rate_switch_pause = 1000ms;
// Right after the reset, ESC bytes keep the module in its bootloader.
constexpr int long_esc_burst_ms = 500;
// While the line is silent, a few more.
constexpr int short_esc_burst_ms = 30;

void hold_for(std::chrono::milliseconds length)
{
    delay_ms(static_cast<int>(length.count()));
}

bool ticked(Window& window, int id)
{
    return window.check_state(id) == BST_CHECKED;
}

bool write_text(std::string_view text)
{
    int n = static_cast<int>(text.size());
    return uart_write(reinterpret_cast<const unsigned char*>(text.data()), n) == n;
}

// Resets the module as the first ticked box asks; by_lines tells whether
// that was done through DTR and RTS.
bool reset_module(Window& window, bool& by_lines)
{
    if (ticked(window, idc::reset_rtthread)) return write_text("reboot\r\n");
    if (ticked(window, idc::reset_esp)) return write_text("AT+RST\r\n");
    if (ticked(window, idc::reset_rts)) {
        by_lines = true;
        return reset_by_lines(bootloader_lines()) == 0;
    }
    return write_text("AT+Z\r\n");
}

// Three prompt bytes in a row, with silent polls between them allowed.
// Ends early on the stop button or a port that failed.
bool synchronise(Window& window)
{
    std::time_t mark = std::time(nullptr);
    bool hinted = false;
    int prompts = 0;
    while (prompts < 3) {
        if (entryupd.load() == 0) return false;
        unsigned char byte = 0;
        int r = uart_read(&byte, 1);
        if (r > 0) {
            prompts = byte == 'C' || byte == 'P' ? prompts + 1 : 0;
        } else if (r != uart_no_data || send_esc2uart(short_esc_burst_ms) < 0) {
            window.set_text(idc::status, text_port_lost);
            return false;
        }
        std::time_t now = std::time(nullptr);
        if (now - mark >= 1) {
            if (!hinted) window.set_text(idc::status, text_sync_hint);
            hinted = true;
            mark = now;
        }
    }
    return true;
}

void show_mac(Window& window)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s, MAC: %02hhX-%02hhX-%02hhX-%02hhX-%02hhX-%02hhX", text_synced,
                  query_macaddr[0], query_macaddr[1], query_macaddr[2], query_macaddr[3],
                  query_macaddr[4], query_macaddr[5]);
    window.set_text(idc::status, text);
}

int announced_erase(Window& window, const char* text, int type)
{
    window.set_text(idc::status, text);
    return erase_image(type);
}

// A failed erase raises box; a stop pressed during the erase only says so.
void report_erase_failure(Window& window, const char* box)
{
    if (entryupd.load() == 0)
        window.set_text(idc::status, text_stopped);
    else
        window.message_box(box);
}

// Erases as box 40129 and the kind of image ask; fls_erased tells whether
// the .fls secboot erase ran.
bool erase_as_asked(Window& window, bool fls, bool& fls_erased)
{
    if (ticked(window, idc::erase_flash)) {
        int r2 = announced_erase(window, text_erasing_2m, 2);
        int r0 = announced_erase(window, text_erasing_secboot, 0);
        int r1 = announced_erase(window, text_erasing_flash, 1);
        if (r2 == 0 && r0 == 0 && r1 == 0) return true;
        report_erase_failure(window, box_erase_image_failed);
        return false;
    }
    if (!fls) return true;
    fls_erased = true;
    if (announced_erase(window, text_erasing_secboot, 0) == 0) return true;
    report_erase_failure(window, box_erase_secboot_failed);
    return false;
}

int download(Window& window, const char* image, const FirmwareImage& firmware, bool by_lines, bool fls_erased)
{
    int rate = xcom_bdrate.load();
    if (set_wifi_chip_speed(rate) > 0) {
        hold_for(rate_switch_pause);
        uart_set_speed(rate);
    }
    window.set_text(idc::status, text_sending);
    int result = xmodem_download(window, image, firmware.bytes, by_lines ? 1 : 0);
    int console = com_bdrate.load();
    if (result != xmodem_sent && console != rate && !uart_lost()) {
        hold_for(rate_switch_pause);
        set_wifi_chip_speed(console);
        hold_for(rate_switch_pause);
    }
    if (result == xmodem_sent && fls_erased && by_lines) reset_by_lines(bootloader_lines());
    return result;
}

// Everything between opening and closing the bootloader port.
int talk_to_bootloader(Window& window, const char* image, const FirmwareImage& firmware)
{
    bool by_lines = false;
    bool fls_erased = false;
    bool fls = is_fls_image(image);
    if (!reset_module(window, by_lines)) {
        window.message_box(box_reset_failed);
        return -1;
    }
    window.set_text(idc::status, text_waiting);
    send_esc2uart(long_esc_burst_ms);
    if (!synchronise(window)) return -1;
    if (query_mac(window, fls ? 1 : 0) != 0) return -1;
    show_mac(window);
    if (!erase_as_asked(window, fls, fls_erased)) return -1;
    return download(window, image, firmware, by_lines, fls_erased);
}

// Sets the terminal port up again exactly as the monitor thread opens it,
// on the descriptor the bootloader port handed back (or a fresh open).
bool reopen_terminal_port(Window& window, int handed)
{
    int fd = resume_terminal_sequence(window, handed, comnum.load());
    if (fd < 0) {
        window.message_box(box_port_open_failed);
        return false;
    }
    comfd.store(fd);
    return true;
}

// The bootloader port on the terminal port's descriptor, which goes there
// and back locked all along, so that no other program takes the port in
// between; a fresh open of the device when no terminal port is open.
int open_bootloader_port()
{
    int handed = take_comfd();
    if (handed >= 0) return uart_open_handed(handed, entryupd);
    return uart_open(com_name(comnum.load()).c_str(), entryupd);
}

}  // namespace

int run_upgrade(Window& window)
{
    // One copy for the whole run: the path is read from here on only.
    char image[strFilename_size];
    {
        std::lock_guard lock(strFilename_lock);
        std::memcpy(image, strFilename, sizeof image);
    }
    image[sizeof image - 1] = '\0';

    return run_upgrade(window, image, load_firmware_image(image));
}

int run_upgrade(Window& window, const char* image, const FirmwareImage& firmware)
{
    // A file that cannot be an image is refused before the module is
    // touched; the bytes checked are the bytes sent.
    if (firmware.check != ImageCheck::ok) {
        window.set_text(idc::status, image_refusal_text(firmware.check));
        return -1;
    }

    int result = -1;
    int handed = -1;
    if (open_bootloader_port() == uart_ok) {
        result = talk_to_bootloader(window, image, firmware);
        handed = uart_hand_back();
    }
    if (!reopen_terminal_port(window, handed)) return -1;
    return result;
}

void entry_xmodem_upgrade(Window& window)
{
    run_upgrade(window);
}
