// The one-click firmware download: resets the module into its ROM
// bootloader, synchronises, reads the MAC, erases where needed, raises the
// rate, sends the image with XMODEM-1K and gives the port back, telling an
// observer of every step. Everything one download needs comes with it, so
// that downloads on several ports can run in one process at once.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/download_rate.h"
#include "serial/bootloader_port.h"
#include "upgrade/download_events.h"
#include "upgrade/firmware_image.h"
#include "upgrade/line_reset.h"

// How the module is put into its bootloader.
enum class ResetMode {
    at,        // "AT+Z" to the AT firmware
    esp,       // "AT+RST"
    rtthread,  // "reboot" to the RT-Thread shell
    lines,     // DTR (reset) and RTS (boot pin) pulsed
};

struct DownloadSettings {
    const std::atomic<int>* running = nullptr;  // cleared to stop (stop button, Ctrl-C); must outlive the run
    std::string port;                           // COM name or device path, for a port that is not handed over
    int console_rate = 115200;                  // the module's console: the bootloader goes back to it after a failure
    int download_rate = default_download_rate;
    ResetMode reset = ResetMode::at;
    // Whether the whole flash is erased first; asked when the erase is due
    // (the window reads its box then). Unset: only an .fls image erases the secboot.
    std::function<bool()> erase_all;
    // Without prompts for this long the download ends with sync_timeout; zero waits until stopped.
    std::chrono::seconds sync_bound{0};
    // Send a file without a W600/W800 image header all the same (a format
    // the image check does not know); a damaged image is never sent.
    bool unknown_image_allowed = false;
    // The DTR and RTS lines of the reset mode lines; none: the port's own.
    // Must outlive the run.
    ModemLines* lines = nullptr;
};

// The procedure on an open bootloader port: from the reset to the give-back,
// the outcome told to observer as soon as it is known and returned.
Outcome talk_to_bootloader(BootloaderPort& port, const DownloadSettings& settings, const char* path,
                           const FirmwareImage& firmware, DownloadObserver& observer);

struct DownloadRun {
    Outcome outcome;
    int handed_back = -1;  // the port's descriptor, still locked; -1 when none is left (the open failed)
};

// The outcome that refuses an image which cannot be sent, before the module
// is touched: a file that cannot be had, a damaged image, and a file
// without an image header unless unknown_allowed. None for an image that can.
std::optional<Outcome> image_refusal(const FirmwareImage& firmware, bool unknown_allowed);

// The whole download on the descriptor handed over (the terminal port's,
// locked), or on a fresh open of settings.port when handed is -1. The
// descriptor comes back in the result, locked all along, so that no other
// program takes the port before the caller sets it up again; a refused
// image leaves it untouched. path only tells an .fls image: the bytes sent
// are firmware's.
DownloadRun download_firmware(const DownloadSettings& settings, int handed, const char* path,
                              const FirmwareImage& firmware, DownloadObserver& observer);
