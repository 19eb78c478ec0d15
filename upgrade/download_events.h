// What the firmware download tells the world while it runs: a typed event
// for each step, each piece of progress and the outcome, given to an
// observer of the caller's. The window shows them as its status texts
// (upgrade/download_texts.h); the headless front ends count, draw and pass
// them on without reading a text.
#pragma once

#include <array>
#include <cstdint>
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
    written,                // the image is in the flash
    written_reset_by_hand,  // the same, and the module waits in its bootloader until reset by hand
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
    mac_unreadable,   // a MAC reply without twelve hex digits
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

// The bootloader has not prompted for a second: the user may reset the
// module by hand. Told once per download.
struct SyncHint {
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

// What became of the module after the image was written, told once the
// bootloader port has been listened to for a while.
enum class AfterWrite {
    running,         // it stopped prompting: the new firmware started
    reset_by_lines,  // it was reset through DTR and RTS
    in_bootloader,   // it still prompts and the tool cannot reset it
};
struct AfterWriteEvent {
    AfterWrite state = AfterWrite::running;
    bool operator==(const AfterWriteEvent&) const = default;
};

struct BoxEvent {
    DownloadBox box = DownloadBox::reset_failed;
    bool operator==(const BoxEvent&) const = default;
};

// Told once, as soon as it is known; the give_back phase and, after a
// written image, an AfterWriteEvent follow it. The outcome the download
// returns ends in written_reset_by_hand when that event found the module
// left in its bootloader.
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

    bool written() const { return ending == Ending::written || ending == Ending::written_reset_by_hand; }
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

using DownloadEvent =
    std::variant<PhaseEvent, SyncHint, MacEvent, ProgressEvent, ResendEvent, BoxEvent, Outcome, AfterWriteEvent>;

class DownloadObserver {
public:
    virtual ~DownloadObserver() = default;
    // Called on the thread that runs the download, in the order of the events.
    virtual void on_event(const DownloadEvent& event) = 0;
};
