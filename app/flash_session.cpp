#include "app/flash_session.h"

#include <cerrno>
#include <chrono>
#include <variant>

#include "app/port_failure.h"
#include "serial/port_lock.h"
#include "serial/port_names.h"
#include "serial/terminal_port.h"
#include "upgrade/download_texts.h"
#include "upgrade/image_header.h"
#include "upgrade/upgrade.h"
#include "upgrade/upgrade_texts.h"

namespace {

// The terminal port at the module's console rate, opened as the window's
// monitor opens it (the lines cleared for a line reset).
int open_console_port(int com, const FlashOptions& o)
{
    return open_terminal_sequence(com, o.reset == ResetMode::lines, o.console_baud);
}

// The terminal port set up again on the descriptor the download handed
// back, as the window's monitor does, then released; false when the port
// is gone.
bool resume_and_release(int handed, int com, const FlashOptions& o)
{
    const int fd = resume_terminal_sequence(handed, com, o.reset == ResetMode::lines, o.console_baud);
    if (fd < 0) return false;
    release_port(fd);
    return true;
}

// Passes every event on and keeps what was shown of it, for the reason of
// a failure: the first message box and the status before it, the last
// status.
class Remembering : public DownloadObserver {
public:
    Remembering(DownloadObserver& next, Language language) : next_(next), language_(language) {}

    void on_event(const DownloadEvent& event) override
    {
        const ShownText shown = shown_text(event, language_);
        if (shown.where == ShownText::Where::status) last_ = shown.text;
        if (shown.where == ShownText::Where::box && box_.empty()) {
            box_ = shown.text;
            const BoxEvent* box = std::get_if<BoxEvent>(&event);
            box_is_reopen_ = box && box->box == DownloadBox::port_open_failed;
            status_before_box_ = last_;
        }
        next_.on_event(event);
    }

    // Why the download failed: the first message box, else the last status.
    // When that box is only the failed reopen of the port (after an
    // unplugged adapter), the status before it names the cause.
    std::string reason(const std::string& port) const
    {
        if (box_is_reopen_ && !status_before_box_.empty()) return status_before_box_ + " (" + box_ + ")";
        if (!box_.empty()) return box_;
        if (!last_.empty()) return last_;
        return port + " could not be opened for the download (in use, or no permission)";
    }

private:
    DownloadObserver& next_;
    Language language_;
    std::string box_;
    bool box_is_reopen_ = false;
    std::string status_before_box_;
    std::string last_;
};

DownloadSettings settings_of(const FlashModuleRun& run)
{
    const FlashOptions& o = run.options;
    DownloadSettings s;
    s.running = run.running;
    s.port = com_name(run.com);
    s.console_rate = o.console_baud;
    s.download_rate = o.baud;
    s.reset = o.reset;
    s.erase_all = [erase = o.erase] { return erase; };
    // Without a stop button, the wait for the bootloader needs a bound.
    s.sync_bound = std::chrono::seconds(o.sync_timeout_s);
    s.unknown_image_allowed = o.no_image_check;
    return s;
}

}  // namespace

int open_module_port(const FlashModuleRun& run, FlashResult& refusal)
{
    const int fd = open_console_port(run.com, run.options);
    if (fd < 0) {
        refusal.status = exit_usage;
        refusal.reason = port_failure_text(run.port, run.com, errno, run.options.language);
    }
    return fd;
}

FlashResult flash_module(const FlashModuleRun& run, DownloadObserver& observer)
{
    FlashResult refusal;
    const int fd = open_module_port(run, refusal);
    return fd < 0 ? refusal : flash_module_on(run, fd, observer);
}

FlashResult flash_module_on(const FlashModuleRun& run, int fd, DownloadObserver& observer)
{
    FlashResult result;
    // The port is taken, locked, as the window's monitor holds it; the
    // download hands it on from there.
    Remembering remembering(observer, run.options.language);
    const DownloadRun download =
        download_firmware(settings_of(run), fd, run.options.image.c_str(), run.firmware, remembering);
    const bool resumed = resume_and_release(download.handed_back, run.com, run.options);
    if (!resumed) remembering.on_event(BoxEvent{DownloadBox::port_open_failed});
    const Outcome& outcome = download.outcome;
    const Language language = run.options.language;
    result.ending = outcome.ending;
    result.reset_by_hand = outcome.ending == Ending::written_reset_by_hand;
    result.not_seen = outcome.ending == Ending::written_not_seen;
    if (outcome.written() && resumed) {
        result.status = exit_ok;
        return result;
    }
    result.status = exit_module_failed;
    if (result.ending == Ending::stopped) {
        result.reason = "stopped";
    } else if (result.ending == Ending::sync_timeout) {
        result.reason = "the bootloader did not prompt within " + std::to_string(outcome.waited_s) + " s";
    } else {
        result.reason = remembering.reason(run.port);
        result.download_failed = true;
    }
    if (outcome.advice != ResetAdvice::none) result.reason += "; " + render(reset_advice_text(outcome.advice), language);
    // The download's last status may say it already.
    if (!outcome.written() && outcome.left_in_bootloader()) {
        result.note = render(text_still_in_bootloader, language);
        if (result.reason.find(result.note) == std::string::npos) result.reason += "; " + result.note;
    }
    return result;
}

std::string verdict_words(const FlashResult& r)
{
    if (r.status == exit_ok) return r.reset_by_hand ? "written, reset by hand" : r.not_seen ? "written, not seen starting" : "";
    return r.download_failed ? "failed: " + r.reason : r.reason;
}

std::string unsendable_image_words(const FlashOptions& o, const FirmwareImage& firmware)
{
    if (firmware.check != ImageCheck::ok) {
        const char* what = firmware.check == ImageCheck::unreadable ? "cannot read" : "refused image";
        return std::string(what) + " " + o.image + ": " + image_refusal_reason(firmware);
    }
    const std::optional<Outcome> refused = image_refusal(firmware, o.no_image_check);
    if (!refused) return "";
    if (refused->failure == Failure::image_damaged)
        return "refused image " + o.image + ": damaged image: " + image_damage_reason(refused->damage);
    return "refused image " + o.image +
           ": not a W600/W800 image (no image header at its start); --no-image-check sends it all the same";
}
