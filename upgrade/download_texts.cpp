/*
 * Turns each download event into what the user sees: a status text, a message box or nothing. One
 * visitor hands the event to a helper for its type, and the helper picks a catalogue text and its
 * arguments. A module event that follows an unwritten ending goes back through the outcome's
 * helper, so that the ending's text can be shown again with a note added. Nothing is remembered
 * between events, so each result depends on its event alone. The language is chosen last, by the
 * rendering or by the window.
 */
#include "upgrade/download_texts.h"

#include "core/control_ids.h"
#include "core/overloaded.h"
#include "upgrade/firmware_image.h"
#include "upgrade/image_header.h"
#include "upgrade/upgrade_texts.h"

namespace {

// Taking a Message lets callers pass a bare Text, which converts to a Message without arguments.
ShownMessage status(Message message)
{
    return {ShownWhere::status, std::move(message)};
}

// The default place is nowhere, which makes the observer leave the window untouched, so the status
// line keeps its last text.
ShownMessage nothing()
{
    return {};
}

Text erase_text(EraseArea area)
{
    switch (area) {
    case EraseArea::flash_2m: return text_erasing_2m;
    case EraseArea::secboot: return text_erasing_secboot;
    case EraseArea::flash: return text_erasing_flash;
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can warn
    // when a new area is left out above.
    return {};
}

ShownMessage phase_text(const PhaseEvent& e)
{
    switch (e.phase) {
    case DownloadPhase::sync: return status(text_waiting);
    case DownloadPhase::erase: return status(erase_text(e.area));
    case DownloadPhase::send: return status(text_sending);
    // These phases have no text of their own: while the rate changes, for example, the text shown
    // before it stays.
    case DownloadPhase::reset:
    case DownloadPhase::rate:
    case DownloadPhase::give_back: break;
    }
    return nothing();
}

ShownMessage mac_text(const MacEvent& e)
{
    const auto& a = e.address;
    // The bytes go in as stored, most significant first, each as an argument of its own, so the
    // text needs six places for them.
    return status(Message(text_sync_done, Hex{a[0]}, Hex{a[1]}, Hex{a[2]}, Hex{a[3]}, Hex{a[4]}, Hex{a[5]}));
}

Text box_text(DownloadBox box)
{
    switch (box) {
    case DownloadBox::reset_failed: return box_reset_failed;
    case DownloadBox::erase_image_failed: return box_erase_image_failed;
    case DownloadBox::erase_secboot_failed: return box_erase_secboot_failed;
    case DownloadBox::port_open_failed: return box_port_open_failed;
    }
    return {};
}

}  // namespace

// Declared in the header, so it must stand outside the unnamed namespace, which is closed before
// it and reopened after it.
Text reset_advice_text(ResetAdvice advice)
{
    switch (advice) {
    case ResetAdvice::rtthread: return advice_rtthread;
    case ResetAdvice::esp: return advice_esp;
    case ResetAdvice::at: return advice_at;
    case ResetAdvice::none: break;
    }
    return {};
}

namespace {

ShownMessage hint_text(const SyncHint& e)
{
    if (e.advice == ResetAdvice::none) return status(text_sync_hint);
    // The option's name goes in as a Text holding both languages, because the language is not yet
    // known here.
    return status(Message(text_sync_hint_advice, reset_advice_text(e.advice)));
}

Message unknown_reply_text(const Outcome& o)
{
    // The outcome keeps the reply as an int; the lookup and the two-digit form need the single
    // byte.
    const auto reply = static_cast<std::uint8_t>(o.reply);
    // The lookup also gets the module's chip, which is still unknown if no MAC was read. A null
    // result means no explanation exists, and the byte is then shown alone.
    if (const Text* meaning = bootloader_letter_meaning(reply, o.chip))
        return Message(text_unknown_reply_meaning, Hex{reply}, *meaning);
    return Message(text_unknown_reply, Hex{reply});
}

ShownMessage failure_text(const Outcome& o)
{
    switch (o.failure) {
    case Failure::mac_silent: return status(text_mac_silent);
    case Failure::mac_unreadable: return status(text_mac_unreadable);
    case Failure::use_fls: return status(text_use_fls);
    case Failure::too_many_naks: return status(text_too_many_naks);
    case Failure::no_reply: return status(text_block_silent);
    case Failure::eot_refused: return status(text_eot_refused);
    // Each of these cases reads the outcome field that belongs to its failure: image here, damage
    // for a damaged image, both chips for a mismatch.
    case Failure::image_refused: return status(image_refusal_text(o.image));
    case Failure::image_damaged: return status(image_damage_text(o.damage));
    case Failure::not_an_image: return status(text_not_an_image);
    case Failure::chip_mismatch: return status(chip_mismatch_text(o.image_chip, o.chip));
    case Failure::unknown_reply: return status(unknown_reply_text(o));
    // A message box has said it, or nothing is said.
    case Failure::none:
    case Failure::port_not_opened:
    case Failure::reset_failed:
    case Failure::erase_failed: break;
    }
    return nothing();
}

ShownMessage outcome_text(const Outcome& o)
{
    // Only a stop looks at this. The give-back is not counted, so a stop there is as silent as one
    // during reset or sync.
    const bool transferring = o.phase == DownloadPhase::erase || o.phase == DownloadPhase::rate ||
                              o.phase == DownloadPhase::send;
    switch (o.ending) {
    // Not yet the final word: the outcome is told before the module's state is known, and the
    // module event that follows replaces this text.
    case Ending::written: return status(text_written_checking);
    case Ending::written_reset_by_hand: return status(text_done_reset_by_hand);
    case Ending::written_not_seen: return status(text_written_not_seen);
    // A stop while the module is not yet caught ends without a word.
    case Ending::stopped: return transferring ? status(text_stopped) : nothing();
    // During the reset and the erase a message box tells of the lost port.
    case Ending::port_lost:
        // A port lost while sending therefore gets the status text, and one lost while erasing
        // gets none.
        return o.phase == DownloadPhase::reset || o.phase == DownloadPhase::erase ? nothing() : status(text_port_lost);
    case Ending::failed: return failure_text(o);
    // Adds no text, so whatever the sync last showed, such as its hint, stays on the line.
    case Ending::sync_timeout: break;
    }
    return nothing();
}

// A module left in its bootloader after an unwritten ending: the ending's
// own text with the note after it (the entries with arguments have a
// combined form of their own), or the note alone.
ShownMessage unwritten_in_bootloader(const Outcome& o)
{
    // Taken first because this failure has a combined text that names both chips and holds the
    // note already.
    if (o.failure == Failure::chip_mismatch)
        return status(Message(text_chip_mismatch_in_bootloader, chip_name(o.image_chip), chip_name(o.chip)));
    ShownMessage ending = outcome_text(o);
    // The ending was silent or had a box, as after a stop during sync, so there is no status text
    // to add the note to.
    if (ending.where != ShownWhere::status) return status(text_still_in_bootloader);
    // A text without arguments can itself become the one argument of the combined form; one with
    // arguments would lose them that way.
    if (ending.message.arguments.empty()) return status(Message(text_ending_in_bootloader, ending.message.text));
    // Only the text is exchanged and the arguments stay, so the combined form must take the same
    // ones in the same order. A reply 0x43 without a meaning keeps its Hex argument.
    if (ending.message.text == text_unknown_reply) ending.message.text = text_unknown_reply_in_bootloader;
    else if (ending.message.text == text_unknown_reply_meaning) ending.message.text = text_unknown_reply_meaning_in_bootloader;
    else return status(text_still_in_bootloader);
    return ending;
}

ShownMessage module_text(const ModuleEvent& e)
{
    if (e.ended.written()) {
        // The outcome inside the event is the one told earlier, whose ending may still be plain
        // written, so the state decides here.
        switch (e.state) {
        case ModuleState::running: return status(text_done);
        case ModuleState::in_bootloader: return status(text_left_in_bootloader);
        case ModuleState::not_seen: return status(text_written_not_seen);
        }
    }
    // Reset by its lines, the module runs its old firmware: the ending's own text stands.
    return e.state == ModuleState::in_bootloader ? unwritten_in_bootloader(e.ended) : nothing();
}

}  // namespace

ShownMessage shown_message(const DownloadEvent& event)
{
    // Every alternative of the variant needs a handler with the same return type; an event type
    // added without one does not compile.
    return std::visit(Overloaded{
                          [](const PhaseEvent& e) { return phase_text(e); },
                          [](const SyncHint& e) { return hint_text(e); },
                          [](const MacEvent& e) { return mac_text(e); },
                          [](const ProgressEvent& e) { return status(Message(text_progress, e.percent)); },
                          [](const ResendEvent&) { return nothing(); },
                          [](const BoxEvent& e) { return ShownMessage{ShownWhere::box, box_text(e.box)}; },
                          [](const Outcome& o) { return outcome_text(o); },
                          [](const ModuleEvent& e) { return module_text(e); },
                      },
                      event);
}

ShownText shown_text(const DownloadEvent& event, Language language)
{
    // The message is rendered even when the place is nowhere, so callers must look at where and
    // not only at the text.
    const ShownMessage shown = shown_message(event);
    return {shown.where, render(shown.message, language)};
}

// Runs on the download's thread, so the window must accept these calls from there, and it must
// outlive the observer, which holds only a reference.
void WindowStatusObserver::on_event(const DownloadEvent& event)
{
    const ShownMessage shown = shown_message(event);
    if (shown.where == ShownWhere::status) window_.set_text(idc::status, shown.message);
    if (shown.where == ShownWhere::box) window_.message_box(shown.message);
}
