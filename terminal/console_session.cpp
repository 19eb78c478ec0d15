/*
 * Carries the window's settings into a running console and lets the UI thread steer it afterwards.
 * The ticks are read once and copied into a ConsoleShare; later changes, echoed lines and download
 * requests pass through that share, which both sides hold.
 */
#include "terminal/console_session.h"

#include <algorithm>
#include <iterator>

#include "core/control_ids.h"
#include "serial/port_names.h"

namespace {
bool ticked(Window& window, int id)
{
    return window.check_state(id) == BST_CHECKED;
}
}  // namespace

ConsoleSettings read_console_settings(Window& window, const ConsoleRates& rates)
{
    ConsoleSettings s;
    s.port = window.text(idc::port_list);
    s.clear_dtr_rts = ticked(window, idc::reset_rts);
    s.save_log = ticked(window, idc::save_log);
    s.append_log = ticked(window, idc::append_log);
    s.colour_log = ticked(window, idc::colour_log);
    s.hex_show = ticked(window, idc::hex_show);
    s.hex_send = ticked(window, idc::hex_send);
    s.rates = rates;
    return s;
}

// The parameter hides the member and has been moved from, so the member is named through
// this->settings; share must be declared before comnum, which reads it. hex_send already went in
// through the share's constructor.
ConsoleSession::ConsoleSession(ConsoleSettings settings)
    : settings(std::move(settings)),
      share(std::make_shared<ConsoleShare>(parse_com_name(this->settings.port), this->settings.hex_send)),
      comnum(share->comnum), com_bdrate(this->settings.rates.com_bdrate)
{
    ConsoleSwitches& now = share->switches;
    now.save_log = this->settings.save_log;
    now.append_log = this->settings.append_log;
    now.colour_log = this->settings.colour_log;
    now.hex_show = this->settings.hex_show;
}

bool ConsoleShare::ask_download(ConsoleDownload download)
{
    std::lock_guard lock(download_lock_);
    // take_download leaves entryupd set, so a second request is refused until something clears it.
    if (entryupd) return false;
    download_ = std::move(download);
    entryupd = 1;
    return true;
}

ConsoleDownload ConsoleShare::take_download()
{
    std::lock_guard lock(download_lock_);
    ConsoleDownload taken;
    // The swap leaves download_ empty, so a request is handed out once, and the caller gets it
    // with the lock released.
    taken.swap(download_);
    return taken;
}

std::atomic<bool>* ConsoleSwitches::word_of(int id)
{
    switch (id) {
    case idc::save_log: return &save_log;
    case idc::append_log: return &append_log;
    case idc::colour_log: return &colour_log;
    case idc::hex_show: return &hex_show;
    case idc::hex_send: return &hex_send;
    default: return nullptr;
    }
}

bool ConsoleFront::switch_changed(int id, bool on)
{
    if (std::find(std::begin(console_switch_ids), std::end(console_switch_ids), id) == std::end(console_switch_ids))
        return false;
    // word_of cannot return null here, as the list just searched holds the same five ids.
    if (share) *share->switches.word_of(id) = on;
    return true;
}

void ConsoleFront::echo_sent(std::string_view line) const
{
    if (!echo || !share) return;
    share->sent_lines.add(line);
    share->sent_lines.add("\n");
}

TerminalLink* ConsoleFront::open_link() const
{
    return share && share->link.fd != -1 ? &share->link : nullptr;
}
