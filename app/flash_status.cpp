/*
 * Folds the events of one module's download into its ModuleStatus. take_event hands each event to
 * the handler for its type, and the handlers change only the status they are given. Their order
 * matters: the send phase starts the clock that progress divides by, and an outcome must be stored
 * before a module event can refine it.
 */
#include "app/flash_status.h"

#include <cstdio>

#include "core/overloaded.h"

namespace {

// The phase the port's line shows; the rate switch and the give-back keep
// the one before.
void take_phase(ModuleStatus& s, const PhaseEvent& e, std::chrono::steady_clock::time_point now)
{
    switch (e.phase) {
    case DownloadPhase::reset: s.phase = FlashPhase::start; break;
    case DownloadPhase::sync: s.phase = FlashPhase::sync; break;
    case DownloadPhase::erase: s.phase = FlashPhase::erase; break;
    case DownloadPhase::send:
        s.phase = FlashPhase::send;
        s.sending_since = now;
        break;
    case DownloadPhase::rate:
    case DownloadPhase::give_back: break;
    }
}

void take_progress(ModuleStatus& s, const ProgressEvent& e, std::chrono::steady_clock::time_point now)
{
    s.phase = FlashPhase::send;
    s.percent = e.percent;
    // The average since the send phase began, not the speed of the moment: 50000 bytes after 2 s
    // give 25000. With no time elapsed the former rate stays, which avoids a division by zero.
    double seconds = std::chrono::duration<double>(now - s.sending_since).count();
    if (seconds > 0) s.bytes_per_second = static_cast<double>(e.sent) / seconds;
}

void take_outcome(ModuleStatus& s, const Outcome& o)
{
    s.outcome = o;
    // An unwritten outcome leaves phase and percent where the download stopped.
    if (!o.written()) return;
    s.phase = FlashPhase::done;
    s.percent = 100;
}

// What became of the module: a written image's ending follows it.
void take_module(ModuleStatus& s, const ModuleEvent& e)
{
    if (!s.outcome) return;
    s.outcome->module = e.state;
    // A failed or stopped download keeps its ending; only the module's state is recorded.
    if (!s.written()) return;
    s.outcome->ending = e.state == ModuleState::running         ? Ending::written
                        : e.state == ModuleState::in_bootloader ? Ending::written_reset_by_hand
                                                                : Ending::written_not_seen;
}

}  // namespace

void take_event(ModuleStatus& s, const DownloadEvent& event, std::chrono::steady_clock::time_point now)
{
    // The visitor must accept every event type, so those that change no status still need an empty
    // handler.
    std::visit(Overloaded{
                   [&](const PhaseEvent& e) { take_phase(s, e, now); },
                   [&](const SyncHint&) { s.phase = FlashPhase::sync; },
                   [&](const MacEvent& e) { s.mac = mac_address_text(e.address); },
                   [&](const ProgressEvent& e) { take_progress(s, e, now); },
                   [](const ResendEvent&) {},
                   [](const BoxEvent&) {},
                   [&](const Outcome& o) { take_outcome(s, o); },
                   [&](const ModuleEvent& e) { take_module(s, e); },
               },
               event);
}

const char* phase_name(FlashPhase phase)
{
    switch (phase) {
    case FlashPhase::start: return "start";
    case FlashPhase::sync: return "sync";
    case FlashPhase::erase: return "erase";
    case FlashPhase::send: return "send";
    case FlashPhase::done: return "done";
    }
    return "";
}

std::string mac_address_text(const std::array<std::uint8_t, 6>& a)
{
    // Six pairs of digits, five dashes and the final NUL: 12 + 5 + 1 = 18.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}
