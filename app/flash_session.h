// One module's download as a session of a headless run, on the thread that
// calls it: the port opened and locked as the window's monitor holds it,
// the download told to the session's own observer, the port set up again
// and released. Nothing of it is process-wide, so that the sessions of
// many modules run side by side in one process.
#pragma once

#include <atomic>
#include <string>

#include "app/flash_options.h"
#include "upgrade/download_events.h"
#include "upgrade/firmware_image.h"

struct FlashModuleRun {
    const FlashOptions& options;
    int com = 0;       // the port's COM number
    std::string port;  // as the user named it, made safe for the terminal
    const FirmwareImage& firmware;
    const std::atomic<int>* running = nullptr;  // cleared to stop
};

// What the download came to.
struct FlashResult {
    int status = 1;  // exit_ok: written and the port given back; exit_usage: the port did not open
    Ending ending = Ending::failed;
    bool reset_by_hand = false;  // written, and the download says the module must be reset by hand
    bool not_seen = false;       // written, and the module was seen neither running nor prompting
    // Unwritten, and the module waits in its bootloader: the note that says
    // so, in the run's language, also at the end of the reason; else empty.
    std::string note;
    // Why it was not written, in the run's language: the download's first
    // message box or last status, "stopped", the port's diagnosis.
    std::string reason;
    bool download_failed = false;  // the reason is a failure of the download itself
};

// The module's port opened at the console rate and locked, as the window's
// monitor holds it: the descriptor, or -1 with the refusal (exit_usage and
// the port's diagnosis) in refusal.
int open_module_port(const FlashModuleRun& run, FlashResult& refusal);
// The download on the port fd that open_module_port gave, which it takes.
FlashResult flash_module_on(const FlashModuleRun& run, int fd, DownloadObserver& observer);
// Both, on the session's thread.
FlashResult flash_module(const FlashModuleRun& run, DownloadObserver& observer);

// The run's last word on the result, to follow "quellport flash: ": empty
// for a module written and seen running.
std::string verdict_words(const FlashResult& result);

// Why the image cannot be sent, in the words that follow
// "quellport flash: "; empty when it can.
std::string unsendable_image_words(const FlashOptions& options, const FirmwareImage& firmware);
