#include "upgrade/upgrade.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "upgrade/bootloader_commands.h"
#include "upgrade/image_header.h"
#include "upgrade/line_reset.h"
#include "upgrade/module_watch.h"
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

Outcome port_lost(const BootloaderPort& port, DownloadPhase phase)
{
    Outcome o = ended_with(Ending::port_lost, phase);
    o.error = port.loss().error;
    return o;
}

// The port failed when port.lost() says so, else the procedure's own failure.
Outcome failed_or_lost(const BootloaderPort& port, DownloadPhase phase, Failure failure)
{
    return port.lost() ? port_lost(port, phase) : ended_with(Ending::failed, phase, failure);
}

// A run: the port, the settings and the observer, and what the steps
// learn on the way.
class Procedure {
public:
    Procedure(BootloaderPort& port, const DownloadSettings& settings, const char* path, const FirmwareImage& firmware,
              DownloadObserver& observer)
        : port_(port), settings_(settings), firmware_(firmware), observer_(observer), fls_(is_fls_image(path)),
          image_chip_(inspect_image(firmware.bytes).chip())
    {
    }

    Outcome run()
    {
        if (auto o = reset_module()) return tell(*o);
        phase(DownloadPhase::sync);
        send_esc2uart(port_, long_esc_burst_ms);
        return leave_module(steps());
    }

private:
    // From the sync to the give-back: the outcome, told.
    Outcome steps()
    {
        if (auto o = synchronise()) return tell(*o);
        if (auto o = read_mac()) return tell(*o);
        if (auto o = erase_as_asked()) return tell(*o);
        return download();
    }

    Outcome tell(Outcome o)
    {
        o.chip = module_chip_;
        observer_.on_event(o);
        return o;
    }
    void phase(DownloadPhase p, EraseArea area = EraseArea::secboot, int rate = 0)
    {
        observer_.on_event(PhaseEvent{p, area, rate});
    }

    bool write_text(std::string_view text)
    {
        int n = static_cast<int>(text.size());
        return port_.write(reinterpret_cast<const unsigned char*>(text.data()), n) == n;
    }

    bool send_reset()
    {
        switch (settings_.reset) {
        case ResetMode::rtthread: return write_text("reboot\r\n");
        case ResetMode::esp: return write_text("AT+RST\r\n");
        case ResetMode::lines: return reset_lines();
        case ResetMode::at: break;
        }
        return write_text("AT+Z\r\n");
    }

    std::optional<Outcome> reset_module()
    {
        phase(DownloadPhase::reset);
        if (send_reset()) return std::nullopt;
        observer_.on_event(BoxEvent{DownloadBox::reset_failed});
        return failed_or_lost(port_, DownloadPhase::reset, Failure::reset_failed);
    }

    // Three prompt bytes in a row, with silent polls between them allowed.
    // Ends early on the stop button, a port that failed or the sync bound.
    std::optional<Outcome> synchronise()
    {
        const auto give_up = std::chrono::steady_clock::now() + settings_.sync_bound;
        std::time_t mark = std::time(nullptr);
        bool hinted = false;
        int prompts = 0;
        while (prompts < 3) {
            if (port_.stop_requested()) return unsynchronised(Ending::stopped);
            if (settings_.sync_bound > 0s && std::chrono::steady_clock::now() >= give_up) {
                Outcome o = unsynchronised(Ending::sync_timeout);
                o.waited_s = static_cast<int>(settings_.sync_bound.count());
                return o;
            }
            unsigned char byte = 0;
            int r = port_.read(&byte, 1);
            if (r > 0) {
                prompts = is_prompt(byte) ? prompts + 1 : 0;
                hear(byte, hinted);
            } else if (r != uart_no_data || send_esc2uart(port_, short_esc_burst_ms) < 0) {
                return port_lost(port_, DownloadPhase::sync);
            }
            // Whole seconds of the wall clock: the first comes within a second.
            std::time_t now = std::time(nullptr);
            if (now - mark >= 1) {
                if (!hinted) observer_.on_event(SyncHint{advice()});
                hinted = true;
                advised_ = advice();
                mark = now;
            }
        }
        // Three prompts in a row: the module is in its bootloader. Fewer
        // may be the C and P of a console's text ("SUCCESS").
        reached_ = true;
        return std::nullopt;
    }

    // A sync that ended before the bootloader answered, with the reset
    // option the module's words name.
    Outcome unsynchronised(Ending ending) const
    {
        Outcome o = ended_with(ending, DownloadPhase::sync);
        o.advice = advice();
        return o;
    }

    // Keeps the last words of a module that still runs its firmware; once
    // the hint is out, advice that they bring is told at once.
    void hear(unsigned char byte, bool hinted)
    {
        constexpr std::size_t kept = 64;
        words_.push_back(static_cast<char>(byte));
        if (words_.size() > kept) words_.erase(0, words_.size() - kept);
        const ResetAdvice now = advice();
        if (!hinted || now == ResetAdvice::none || now == advised_) return;
        advised_ = now;
        observer_.on_event(SyncHint{now});
    }

    // The reset option the module's words name, when it is not the one chosen.
    ResetAdvice advice() const
    {
        const ResetAdvice named = advice_of(words_);
        return named == chosen_advice() ? ResetAdvice::none : named;
    }
    ResetAdvice chosen_advice() const
    {
        switch (settings_.reset) {
        case ResetMode::at: return ResetAdvice::at;
        case ResetMode::esp: return ResetAdvice::esp;
        case ResetMode::rtthread: return ResetAdvice::rtthread;
        case ResetMode::lines: break;
        }
        return ResetAdvice::none;
    }

    std::optional<Outcome> read_mac()
    {
        MacReply reply = query_mac(port_, fls_);
        switch (reply.result) {
        case MacResult::read:
            observer_.on_event(reply.mac);
            module_chip_ = reply.mac.chip;
            return chip_mismatch();
        case MacResult::use_fls: return ended_with(Ending::failed, DownloadPhase::sync, Failure::use_fls);
        case MacResult::unreadable: return ended_with(Ending::failed, DownloadPhase::sync, Failure::mac_unreadable);
        case MacResult::silent: return ended_with(Ending::failed, DownloadPhase::sync, Failure::mac_silent);
        case MacResult::stopped: return ended_with(Ending::stopped, DownloadPhase::sync);
        case MacResult::port_lost: break;
        }
        return port_lost(port_, DownloadPhase::sync);
    }

    // An image whose header names the other chip than the MAC reply does
    // is refused before anything is erased or sent.
    std::optional<Outcome> chip_mismatch() const
    {
        if (image_chip_ == ChipKind::unknown || module_chip_ == ChipKind::unknown || image_chip_ == module_chip_)
            return std::nullopt;
        Outcome o = ended_with(Ending::failed, DownloadPhase::sync, Failure::chip_mismatch);
        o.image_chip = image_chip_;
        return o;
    }

    // 0 when the erase of area ended with the bootloader's prompts.
    int announced_erase(EraseArea area)
    {
        phase(DownloadPhase::erase, area);
        return erase_image(port_, area);
    }

    // A failed erase raises box; a stop pressed during the erase only says so.
    Outcome erase_failure(DownloadBox box, EraseArea area)
    {
        if (port_.stop_requested()) return ended_with(Ending::stopped, DownloadPhase::erase);
        observer_.on_event(BoxEvent{box});
        Outcome o = failed_or_lost(port_, DownloadPhase::erase, Failure::erase_failed);
        o.area = area;
        return o;
    }

    // Erases as the settings and the kind of image ask; a full erase tries
    // all three areas even when one fails.
    std::optional<Outcome> erase_as_asked()
    {
        if (settings_.erase_all && settings_.erase_all()) {
            std::optional<EraseArea> first_failed;
            for (EraseArea area : {EraseArea::flash_2m, EraseArea::secboot, EraseArea::flash})
                if (announced_erase(area) != 0 && !first_failed) first_failed = area;
            if (!first_failed) return std::nullopt;
            return erase_failure(DownloadBox::erase_image_failed, *first_failed);
        }
        if (!fls_) return std::nullopt;
        fls_erased_ = true;
        if (announced_erase(EraseArea::secboot) == 0) return std::nullopt;
        return erase_failure(DownloadBox::erase_secboot_failed, EraseArea::secboot);
    }

    Outcome download()
    {
        const int rate = settings_.download_rate;
        phase(DownloadPhase::rate, EraseArea::secboot, rate);
        if (set_wifi_chip_speed(port_, rate) > 0) {
            hold_for(rate_switch_pause);
            port_.set_speed(rate);
        }
        phase(DownloadPhase::send);
        Outcome outcome = tell(xmodem_download(port_, firmware_.bytes, fls_, by_lines(), observer_));
        const int console = settings_.console_rate;
        if (!outcome.written() && console != rate && !port_.lost()) {
            phase(DownloadPhase::give_back, EraseArea::secboot, console);
            hold_for(rate_switch_pause);
            set_wifi_chip_speed(port_, console);
            hold_for(rate_switch_pause);
        }
        return outcome;
    }

    bool by_lines() const { return settings_.reset == ResetMode::lines; }

    // The line reset on the lines the settings name, else the port's own.
    bool reset_lines()
    {
        BootloaderLines own(port_);
        return reset_by_lines(settings_.lines ? *settings_.lines : own) == 0;
    }

    // Once the download has ended, the module is brought back to its
    // application where the tool can and looked at: after a written image
    // the line reset starts an .fls written after its secboot erase, and a
    // module still prompting is reset by its lines; after any other ending
    // a module in its bootloader is reset by its lines. A module the tool
    // cannot reset is said to wait in its bootloader. Not for a module
    // that never reached its bootloader, nor on a lost port.
    Outcome leave_module(Outcome o)
    {
        if (!reached_ || port_.lost()) return o;
        ModuleEvent event;
        event.ended = o;
        const bool prompting = o.written() && !(by_lines() && fls_erased_) && still_prompting(port_);
        if (by_lines() && (!o.written() || fls_erased_ || prompting)) {
            phase(DownloadPhase::give_back);
            event.reset_by_lines = reset_lines();
        }
        // After the line reset the banner is due; after a written image the
        // listen for prompts has given the module its time to start. A line
        // reset the port refused leaves the module where it was.
        if (event.reset_by_lines)
            event.state = watch_module(port_, settings_.console_rate, true);
        else if (!o.written() || prompting || (by_lines() && fls_erased_ && still_prompting(port_)))
            event.state = ModuleState::in_bootloader;
        else
            event.state = watch_module(port_, settings_.console_rate, false);
        o.module = event.state;
        if (o.written()) o.ending = written_ending(event.state);
        observer_.on_event(event);
        return o;
    }

    static Ending written_ending(ModuleState state)
    {
        switch (state) {
        case ModuleState::running: return Ending::written;
        case ModuleState::in_bootloader: return Ending::written_reset_by_hand;
        case ModuleState::not_seen: break;
        }
        return Ending::written_not_seen;
    }

    BootloaderPort& port_;
    const DownloadSettings& settings_;
    const FirmwareImage& firmware_;
    DownloadObserver& observer_;
    const bool fls_;
    const ChipKind image_chip_;  // as its first header names it
    ChipKind module_chip_ = ChipKind::unknown;  // as the MAC reply names it
    bool fls_erased_ = false;  // the .fls secboot erase ran: the line reset afterwards may start the new image
    bool reached_ = false;     // the sync caught the module: it is in its bootloader from here on
    std::string words_;        // the last bytes heard during the sync
    ResetAdvice advised_ = ResetAdvice::none;  // the advice told with the sync hint
};

}  // namespace

Outcome talk_to_bootloader(BootloaderPort& port, const DownloadSettings& settings, const char* path,
                           const FirmwareImage& firmware, DownloadObserver& observer)
{
    return Procedure(port, settings, path, firmware, observer).run();
}

std::optional<Outcome> image_refusal(const FirmwareImage& firmware, bool unknown_allowed)
{
    Outcome o = ended_with(Ending::failed, DownloadPhase::reset, Failure::image_refused);
    o.image = firmware.check;
    if (firmware.check != ImageCheck::ok) return o;
    const ImageInfo info = inspect_image(firmware.bytes);
    if (info.verdict == ImageVerdict::damaged) {
        o.failure = Failure::image_damaged;
        o.damage = info.damage;
        return o;
    }
    if (info.verdict == ImageVerdict::not_an_image && !unknown_allowed) {
        o.failure = Failure::not_an_image;
        return o;
    }
    return std::nullopt;
}

DownloadRun download_firmware(const DownloadSettings& settings, int handed, const char* path,
                              const FirmwareImage& firmware, DownloadObserver& observer)
{
    DownloadRun run;
    // A file that cannot be an image is refused before the module is touched.
    if (auto refused = image_refusal(firmware, settings.unknown_image_allowed)) {
        run.outcome = *refused;
        run.handed_back = handed;
        observer.on_event(run.outcome);
        return run;
    }
    BootloaderPort port(*settings.running);
    int opened = handed >= 0 ? port.open_handed(handed) : port.open(settings.port.c_str());
    if (opened != uart_ok) {
        run.outcome = ended_with(Ending::failed, DownloadPhase::reset, Failure::port_not_opened);
        observer.on_event(run.outcome);
        return run;
    }
    run.outcome = talk_to_bootloader(port, settings, path, firmware, observer);
    run.handed_back = port.hand_back();
    return run;
}
