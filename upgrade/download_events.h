// What the firmware download tells the world while it runs: a typed event
// for each step, each piece of progress and the outcome, given to an
// observer of the caller's. The window shows them as its status texts
// (upgrade/download_texts.h); the headless front ends count, draw and pass
// them on without reading a text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "upgrade/firmware_image.h"
#include "upgrade/image_header.h"

// The flash areas the bootloader erases, in the order of its packets.
enum class EraseArea { secboot, flash, flash_2m };

enum class DownloadPhase {
    reset,      // the module is told (or pulsed) to restart into its bootloader
    sync,       // waiting for its prompts, then the MAC query
    erase,      // one erase command; the area says which
    rate,       // bootloader and port switch to the download rate
    send,       // the XMODEM transfer
    give_back,  // after the transfer: the bootloader back at the console rate, or the line reset
};

// What the prefix of the MAC reply says of the chip: "MAC:" a W600,
// "Mac:" a W800 (which takes .fls images only); anything else neither. The
// same chips as an image header names.
using ChipKind = ImageChip;

// The message boxes of the download.
enum class DownloadBox { reset_failed, erase_image_failed, erase_secboot_failed, port_open_failed };

// How a download ended.
enum class Ending {
    written,                // the image is in the flash, and the module was seen running its application
    written_reset_by_hand,  // the same image, and the module waits in its bootloader until reset by hand
    written_not_seen,       // the same image, and the module was seen neither prompting nor running
    stopped,                // the run flag was cleared (stop button, Ctrl-C)
    sync_timeout,           // no prompts within the caller's bound
    failed,                 // see Failure
    port_lost,              // a read or write found the port failed (unplugged adapter)
};

enum class Failure {
    none,
    port_not_opened,  // the bootloader port could not be had
    reset_failed,     // the reset command or a line change was refused
    mac_silent,       // no MAC reply within its bound
    mac_unreadable,   // a MAC reply without twelve hex digits ("MAC:ZZZZ...")
    use_fls,          // a W800 with an image that is not .fls
    erase_failed,     // no prompts after an erase; area says which
    too_many_naks,    // a block refused 102 times in a row
    unknown_reply,    // a reply byte other than ACK or NAK; reply holds it
    no_reply,         // no reply to a block within its bound
    eot_refused,      // the end of the transfer never acknowledged
    image_refused,    // the image cannot be sent; image says why
    image_damaged,    // its header or body checksum is wrong, or its length runs past the end; damage says which
    not_an_image,     // no W600/W800 image header at its start, and not sent all the same
    chip_mismatch,    // an image for the other chip: image_chip and chip name both
};

struct PhaseEvent {
    DownloadPhase phase = DownloadPhase::reset;
    EraseArea area = EraseArea::secboot;  // erase only
    int rate = 0;                         // rate and give_back: the rate the bootloader is told
    bool operator==(const PhaseEvent&) const = default;
};

// The module's own words while the sync waits (its console still runs)
// name another reset option than the one chosen.
enum class ResetAdvice {
    none,
    at,        // a W60x AT firmware answered ("+OK", "+ERR"): no reset box, "AT+Z"
    esp,       // an AT firmware that answers "ERROR"/"OK" as ESP firmware does: the "ESP" box
    rtthread,  // the RT-Thread shell's prompt "msh />": the "RT-Thread" box
};

// The bootloader has not prompted for a second: the user may reset the
// module by hand. Told once per download, and once more with advice when
// the module's words name another reset option.
struct SyncHint {
    ResetAdvice advice = ResetAdvice::none;
    bool operator==(const SyncHint&) const = default;
};

struct MacEvent {
    std::array<std::uint8_t, 6> address{};  // most significant byte first
    ChipKind chip = ChipKind::unknown;
    bool operator==(const MacEvent&) const = default;
};

// After each acknowledged block.
struct ProgressEvent {
    int percent = 0;  // sent * 100 / size, rounded down
    long long sent = 0;
    long long size = 0;
    bool operator==(const ProgressEvent&) const = default;
};

// A block sent again after a NAK.
struct ResendEvent {
    unsigned block = 0;  // 1 for the first block
    int naks = 0;        // NAKs in a row for it so far
    bool operator==(const ResendEvent&) const = default;
};

struct BoxEvent {
    DownloadBox box = DownloadBox::reset_failed;
    bool operator==(const BoxEvent&) const = default;
};

// What became of the module once a download that reached its bootloader
// ended, whatever the ending: told last, after the outcome and the give-back.
enum class ModuleState {
    running,        // seen running its application: console text at the console rate or an answer to "AT"
    not_seen,       // neither prompts nor a sign of the application (a silent module, garbage, a stop)
    in_bootloader,  // it still waits in its ROM bootloader and must be reset
};
// Told once, as soon as it is known; the give_back phase and, after a
// download that reached the bootloader, a ModuleEvent follow it. The
// outcome the download returns carries that event's state in module, and
// a written image's ending follows it: written_reset_by_hand for a module
// left in its bootloader, written_not_seen for one not seen running.
struct Outcome {
    Ending ending = Ending::failed;
    DownloadPhase phase = DownloadPhase::reset;  // where it ended
    Failure failure = Failure::none;             // failed only
    EraseArea area = EraseArea::secboot;         // erase_failed: the area that failed first
    int reply = 0;                               // unknown_reply: the byte
    int error = 0;                               // port_lost: the errno the port saw
    ImageCheck image = ImageCheck::ok;           // image_refused: why
    int waited_s = 0;                            // sync_timeout: the bound in seconds
    ImageDamage damage = ImageDamage::none;      // image_damaged: what is wrong
    ChipKind chip = ChipKind::unknown;           // the module's, once its MAC was read
    ChipKind image_chip = ChipKind::unknown;     // chip_mismatch: the image's
    ResetAdvice advice = ResetAdvice::none;      // sync_timeout, stopped in sync: the option the module's words name
    // The ModuleEvent's state in the outcome returned; unset in the one told,
    // and when the bootloader was never reached or the port was lost.
    std::optional<ModuleState> module;

    bool written() const
    {
        return ending == Ending::written || ending == Ending::written_reset_by_hand ||
               ending == Ending::written_not_seen;
    }
    // The module waits in its bootloader: the user must reset it.
    bool left_in_bootloader() const { return module == ModuleState::in_bootloader; }
    bool operator==(const Outcome&) const = default;
};

// An outcome with its ending, where it ended and, for a failure, why.
inline Outcome ended_with(Ending ending, DownloadPhase phase, Failure failure = Failure::none)
{
    Outcome o;
    o.ending = ending;
    o.phase = phase;
    o.failure = failure;
    return o;
}

// What became of the module once a download that reached its bootloader
// ended: told last, after the outcome and the give-back.
struct ModuleEvent {
    ModuleState state = ModuleState::running;
    bool reset_by_lines = false;  // the tool reset it through DTR and RTS first
    Outcome ended;                // the outcome as it was told
    bool operator==(const ModuleEvent&) const = default;
};

using DownloadEvent =
    std::variant<PhaseEvent, SyncHint, MacEvent, ProgressEvent, ResendEvent, BoxEvent, Outcome, ModuleEvent>;

class DownloadObserver {
public:
    virtual ~DownloadObserver() = default;
    // Called on the thread that runs the download, in the order of the events.
    virtual void on_event(const DownloadEvent& event) = 0;
};
