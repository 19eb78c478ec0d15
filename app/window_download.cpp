#include "app/window_download.h"

#include <optional>
#include <string>

#include "core/control_ids.h"
#include "serial/port_names.h"
#include "upgrade/download_texts.h"
#include "upgrade/firmware_image.h"
#include "upgrade/upgrade_texts.h"

namespace {
bool ticked(Window& window, int id)
{
    return window.check_state(id) == BST_CHECKED;
}

ResetMode reset_mode_of(Window& window)
{
    if (ticked(window, idc::reset_rtthread)) return ResetMode::rtthread;
    if (ticked(window, idc::reset_esp)) return ResetMode::esp;
    if (ticked(window, idc::reset_rts)) return ResetMode::lines;
    return ResetMode::at;
}

DownloadSettings settings_of(const WindowChoice& choice, const ConsoleLoan& loan)
{
    DownloadSettings s;
    s.running = &loan.entryupd;
    s.port = com_name(loan.comnum);
    s.console_rate = loan.com_bdrate;
    s.download_rate = choice.download_rate;
    s.reset = choice.reset;
    s.erase_all = [erase = choice.erase_all] { return erase; };
    return s;
}
}  // namespace

WindowDownloadRun run_window_download(Window& window, const WindowChoice& choice, const ConsoleLoan& loan)
{
    const FirmwareImage firmware = load_firmware_image(choice.image.c_str());
    WindowStatusObserver observer(window);
    DownloadSettings settings = settings_of(choice, loan);
    WindowDownloadRun run;
    std::optional<Outcome> refused = image_refusal(firmware, false);
    // A format this check does not know may still be an image: the user decides.
    if (refused && refused->failure == Failure::not_an_image && window.question(text_send_unknown_image)) {
        settings.unknown_image_allowed = true;
        refused.reset();
    }
    if (refused) {
        run.outcome = *refused;
        observer.on_event(run.outcome);
        return run;
    }
    DownloadRun d = download_firmware(settings, loan.link.take(), choice.image.c_str(), firmware, observer);
    run.outcome = d.outcome;
    run.back = {true, d.handed_back};
    return run;
}

WindowChoice window_choice(Window& window, const WindowConsole& console)
{
    WindowChoice choice;
    choice.image = console.firmware;
    choice.reset = reset_mode_of(window);
    choice.erase_all = ticked(window, idc::erase_flash);
    choice.download_rate = console.front.rates.xcom_bdrate;
    return choice;
}

ConsoleDownload window_download(Window& window, const WindowConsole& console)
{
    return [choice = window_choice(window, console)](Window& w, const ConsoleLoan& loan) {
        return run_window_download(w, choice, loan).back;
    };
}
