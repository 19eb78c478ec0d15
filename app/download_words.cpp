/*
 * Turns a download event into the English text to show and the place to show it, a status line or
 * a message box. shown_text_in picks the language; for English, the event's type selects a
 * function here, and an Outcome is narrowed further by its ending, then by its failure, then by
 * the image check. Events without words give the empty result of nothing(). The functions keep no
 * state, so each text depends on its event alone.
 */
#include "app/download_words.h"

#include <cstdio>
#include <string>

#include "core/overloaded.h"
#include "upgrade/image_header.h"

namespace {

ShownText status(std::string text)
{
    return {ShownText::Where::status, std::move(text)};
}

// A default ShownText, the common answer for events that have no words in English.
ShownText nothing()
{
    return {};
}

// Only sync, erase and send have words. The switches have no default, so a compiler that checks
// enum switches can point out a new phase or area; until it gets a case it shows nothing.
ShownText phase_words(const PhaseEvent& e)
{
    switch (e.phase) {
    case DownloadPhase::sync: return status("Waiting for the module's bootloader......");
    case DownloadPhase::erase:
        switch (e.area) {
        case EraseArea::flash_2m: return status("Erasing the 2M flash...");
        case EraseArea::secboot: return status("Erasing secboot");
        case EraseArea::flash: return status("Erasing flash...");
        }
        // Reached only by an area value outside the three cases; it leads to nothing() below.
        break;
    case DownloadPhase::send: return status("Sending firmware......");
    case DownloadPhase::reset:
    case DownloadPhase::rate:
    case DownloadPhase::give_back: break;
    }
    return nothing();
}

ShownText mac_words(const MacEvent& e)
{
    // The fixed words and six two-digit bytes come to 56 characters, so the buffer has room to
    // spare.
    char text[96];
    const auto& a = e.address;
    std::snprintf(text, sizeof text, "Synchronised with the bootloader, MAC: %02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1],
                  a[2], a[3], a[4], a[5]);
    return status(text);
}

ShownText progress_words(const ProgressEvent& e)
{
    return status("Firmware sent " + std::to_string(e.percent) + "%......");
}

const char* box_words(DownloadBox box)
{
    switch (box) {
    case DownloadBox::reset_failed: return "Cannot reset the module!";
    case DownloadBox::erase_image_failed: return "Erasing the image area failed!";
    case DownloadBox::erase_secboot_failed: return "Erasing the secboot area failed!";
    case DownloadBox::port_open_failed: return "Cannot open the port!";
    }
    return "";
}

// The cases here concern the choice and reading of the file and are worded on the spot. Every
// other check falls to image_refusal_text, so a new ImageCheck value gets its words there unless a
// case is added here.
std::string image_words(ImageCheck check)
{
    switch (check) {
    case ImageCheck::none: return "Choose a firmware file first!";
    case ImageCheck::unreadable: return "Cannot read the firmware file, nothing was downloaded!";
    case ImageCheck::not_a_file: return "The firmware is not a regular file, nothing was downloaded!";
    case ImageCheck::empty: return "The firmware file is empty, nothing was downloaded!";
    case ImageCheck::too_large: return "The firmware file is larger than 2 MB, nothing was downloaded!";
    default: return image_refusal_text(check);
    }
}

// Called for Ending::failed only. A failure without a case shows nothing here.
ShownText failure_words(const Outcome& o)
{
    switch (o.failure) {
    case Failure::mac_silent: return status("Reading the MAC address timed out, reset the module and retry!");
    case Failure::use_fls: return status("Please use an .fls firmware image");
    case Failure::too_many_naks: return status("Firmware sending failed after several tries!");
    case Failure::no_reply: return status("The module does not answer, firmware sending failed, reset the module and retry!");
    case Failure::eot_refused:
        return status("The module did not confirm the end, firmware sending failed, reset the module and retry!");
    case Failure::image_refused: return status(image_words(o.image));
    case Failure::image_damaged: {
        const std::string reason = image_damage_reason(o.damage);
        // Without a reason there is no status at all, rather than "Damaged image: " with nothing
        // after it.
        return reason.empty() ? nothing() : status("Damaged image: " + reason);
    }
    case Failure::not_an_image: return status("Not a W600/W800 image");
    case Failure::chip_mismatch: return status(chip_mismatch_reason(o.image_chip, o.chip));
    case Failure::unknown_reply: {
        char text[192];
        // Keeps a single byte, so %x prints at most two digits: a reply of 0x43 shows as [43], and
        // a negative char would not be widened to ffffff...
        const auto reply = static_cast<std::uint8_t>(o.reply);
        const char* meaning = bootloader_letter_meaning_en(reply, o.chip);
        // The meaning is optional: when it is null all three %s get "", so no null pointer reaches
        // snprintf and no empty brackets appear. A meaning too long for the buffer is cut, not
        // overrun.
        std::snprintf(text, sizeof text, "Unknown protocol [%x], firmware sending failed, reset the module and retry!%s%s%s",
                      static_cast<unsigned>(reply), meaning ? " (" : "", meaning ? meaning : "", meaning ? ")" : "");
        return status(text);
    }
    default: break;  // a message box has said it, or nothing is said
    }
    return nothing();
}

ShownText outcome_words(const Outcome& o)
{
    // The phases in which a stop is reported. A stop during reset, sync or give_back ends without
    // words.
    const bool transferring = o.phase == DownloadPhase::erase || o.phase == DownloadPhase::rate ||
                              o.phase == DownloadPhase::send;
    switch (o.ending) {
    case Ending::written: return status("Firmware download done!");
    case Ending::written_reset_by_hand: return status("Firmware download done, reset the module by hand!");
    case Ending::stopped: return transferring ? status("Firmware download stopped!") : nothing();
    case Ending::port_lost:
        // A port lost during reset or erase adds no status line; in any other phase, sync and rate
        // included, the loss is reported.
        return o.phase == DownloadPhase::reset || o.phase == DownloadPhase::erase
                   ? nothing()
                   : status("Port read/write failed, the port may be unplugged!");
    case Ending::failed: return failure_words(o);
    // A sync timeout leaves the status as it is, through nothing() below.
    case Ending::sync_timeout: break;
    }
    return nothing();
}

ShownText english(const DownloadEvent& event)
{
    // There is no catch-all handler, so a new event type in the variant stops the build until it
    // is given words or nothing(). Each handler must return a ShownText, as std::visit needs one
    // common type.
    return std::visit(Overloaded{
                          [](const PhaseEvent& e) { return phase_words(e); },
                          [](const SyncHint&) { return status("No bootloader answer in time, please reset the module by hand"); },
                          [](const MacEvent& e) { return mac_words(e); },
                          [](const ProgressEvent& e) { return progress_words(e); },
                          [](const ResendEvent&) { return nothing(); },
                          [](const BoxEvent& e) { return ShownText{ShownText::Where::box, box_words(e.box)}; },
                          [](const Outcome& o) { return outcome_words(o); },
                          [](const AfterWriteEvent& e) {
                              // Only a module still in its bootloader needs the user to act; other
                              // states say nothing.
                              return e.state == AfterWrite::in_bootloader
                                         ? status("Image written; the module is still in download mode, reset it")
                                         : nothing();
                          },
                      },
                      event);
}

}  // namespace

ShownText shown_text_in(const DownloadEvent& event, Language language)
{
    // Any language other than English takes the window's own rendering.
    return language == Language::en ? english(event) : shown_text(event);
}
