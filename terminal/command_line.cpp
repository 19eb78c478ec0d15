#include "terminal/command_line.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/control_ids.h"
#include "core/text_search.h"
#include "serial/hex_text.h"
#include "terminal/port_send.h"
#include "terminal/terminal_texts.h"

namespace {

constexpr int command_max = CommandHistory::command_max;
constexpr int command_room = CommandHistory::command_room;

constexpr std::string_view special_prefix = "__vantor__:";
constexpr std::string_view help_text =
    "__vantor__:combdrate:new_number;\r\n__vantor__:xcombdrate:new_number\r\n__vantor__:codepage:utf8 | gb2312\r\n";

bool begins_with(const char* text, std::string_view prefix)
{
    // strncmp stops at the end of a text shorter than the prefix, so no length check is needed.
    return std::strncmp(text, prefix.data(), prefix.size()) == 0;
}

// Reads a number as atoi does: leading blanks, a sign, digits up to the
// first other character, 0 without digits; out-of-range values wrap into
// 32 bits instead of being undefined.
int leading_number(const char* text)
{
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

// A rate as the unsigned number the status line has always shown for it.
void show_rate(Window& window, const Text& entry, int rate)
{
    window.set_text(idc::status, Message(entry, static_cast<unsigned>(rate)));
}

void set_log_code_page(Window& window, CodePage page, const Text& done)
{
    bool set = window.set_code_page(idc::log_view, page);
    window.set_text(idc::status, set ? done : text_code_page_failed);
}

void run_special_command(Window& window, ConsoleRates& rates, const char* rest)
{
    constexpr std::string_view combdrate = "combdrate:", xcombdrate = "xcombdrate:", codepage = "codepage:";
    if (begins_with(rest, combdrate)) {
        rates.com_bdrate = leading_number(rest + combdrate.size());
        show_rate(window, text_console_rate_set, rates.com_bdrate);
    } else if (begins_with(rest, xcombdrate)) {
        rates.xcom_bdrate = leading_number(rest + xcombdrate.size());
        show_rate(window, text_download_rate_set, rates.xcom_bdrate);
    } else if (begins_with(rest, codepage)) {
        const char* name = rest + codepage.size();
        if (starts_with_folded(name, "utf8"))
            set_log_code_page(window, CodePage::utf8, text_code_page_utf8);
        else if (starts_with_folded(name, "gb2312"))
            set_log_code_page(window, CodePage::gb2312, text_code_page_gb2312);
    } else {
        window.append(idc::log_view, help_text);
        window.scroll_to_end(idc::log_view);
    }
}

// Sends the typed text (as hex pairs in hex mode) with the chosen line end
// and keeps it as the last command.
void send_command(CommandHistory& h, TerminalLink& link, bool hexsend, LineEnd end, const char* text, int length)
{
    std::memcpy(h.command, text, static_cast<std::size_t>(length) + 1);
    h.sent = true;
    unsigned char* data;
    if (hexsend) {
        h.commandlen = static_cast<int>(hex_text_to_bytes(h.command, length, h.command2));
        data = h.command2;
    } else {
        h.commandlen = length;
        data = reinterpret_cast<unsigned char*>(h.command);
    }
    const std::string_view ending = line_end_bytes(end);
    unsigned char line[command_room + 1];
    std::memcpy(line, data, static_cast<std::size_t>(h.commandlen));
    std::memcpy(line + h.commandlen, ending.data(), ending.size());
    send_to_terminal_port(link, line, static_cast<std::size_t>(h.commandlen) + ending.size());
}

// Every line entered, special commands too, joins the kept lines.
void remember_line(CommandHistory& history, std::string_view line)
{
    history.walk = -1;
    // The file is written only when the list changed. A failed save has already been reported by
    // save_recent_commands, and the line stays in the list for this run.
    if (history.recent.add(line) && !history.file.empty()) save_recent_commands(history.file.c_str(), history.recent);
}

void enter_pressed(Window& window, CommandHistory& history, ConsoleFront& console)
{
    TerminalLink* link = console.open_link();
    if (!link) return;
    char text[command_room];
    int length = window.get_text(idc::command_line, text, command_max + 1);
    if (length <= 0) return;
    remember_line(history, std::string_view(text, static_cast<std::size_t>(length)));
    if (begins_with(text, special_prefix)) {
        run_special_command(window, console.rates, text + special_prefix.size());
        window.set_focus(idc::command_line);
        return;
    }
    console.echo_sent(std::string_view(text, static_cast<std::size_t>(length)));
    send_command(history, *link, console.hexsend(), console.command_end, text, length);
    window.set_text(idc::command_line, "");
    window.set_focus(idc::command_line);
}

// The line that Up and Down show: the text, the caret at its end, the focus.
void show_line(Window& window, std::string_view line)
{
    window.set_text(idc::command_line, line);
    int end = window.text_length(idc::command_line);
    // Equal start and end set a bare caret; the end is read back after the text has been set.
    window.set_selection(idc::command_line, end, end);
    window.set_focus(idc::command_line);
}

// What Up and Down walk through: the last command sent in this run, then
// the kept lines newest first, a line equal to the one before it once.
std::vector<std::string_view> walk_of(const CommandHistory& history)
{
    std::vector<std::string_view> walk;
    // The last command as it was typed: in hex mode its hex text, which
    // Enter sends again as the same bytes.
    if (history.sent) walk.emplace_back(history.command);
    for (std::size_t age = 0; age < history.recent.size(); ++age) {
        const std::string_view line = history.recent.at(age);
        if (walk.empty() || walk.back() != line) walk.push_back(line);
    }
    return walk;
}

void up_pressed(Window& window, CommandHistory& history)
{
    const std::vector<std::string_view> walk = walk_of(history);
    // Before anything was sent or kept, the last command is the empty text.
    if (walk.empty()) {
        show_line(window, "");
        return;
    }
    // Stops at the oldest entry: with two entries walk goes from -1 to 0, 1 and then stays at 1.
    // The early return above keeps an empty list from giving the index -1.
    history.walk = std::min(history.walk + 1, static_cast<int>(walk.size()) - 1);
    show_line(window, walk[static_cast<std::size_t>(history.walk)]);
}

void down_pressed(Window& window, CommandHistory& history)
{
    const std::vector<std::string_view> walk = walk_of(history);
    // The upper bound keeps the index valid after the decrement. From 2 this shows entry 1; from 0
    // or -1 the line is emptied, and text typed before the walk does not come back.
    if (history.walk > 0 && history.walk <= static_cast<int>(walk.size())) {
        --history.walk;
        show_line(window, walk[static_cast<std::size_t>(history.walk)]);
        return;
    }
    history.walk = -1;
    window.set_text(idc::command_line, "");
}

// ---- the backward search ---------------------------------------------------

// The status line as the search found it, already in the window's
// language: given back as it was, never looked up again.
constexpr Text status_as_it_was{"%s", "%s"};

// The search's state on the status line, its match (or the line as it was)
// in the command line.
void show_search(Window& window, CommandHistory& history)
{
    const HistorySearch& search = history.search;
    window.set_text(idc::status, Message(search.failing() ? text_history_no_match : text_history_search, search.query()));
    history.status_of_search = window.text(idc::status);
    show_line(window, search.match().value_or(history.line_before_search));
}

void start_search(Window& window, CommandHistory& history)
{
    // Both texts have to be saved before show_search overwrites them. The call to again only
    // activates the search here, so the line shown at first is the one saved.
    history.line_before_search = window.text(idc::command_line);
    history.status_before_search = window.text(idc::status);
    history.search.again();
    show_search(window, history);
}

// Ends the search with line in the command line; the status line gets back
// what it said before, unless something else has been reported meanwhile:
// the status line is compared with itself as the search left it, in the
// window's language, the only sign the window gives of another report.
void leave_search(Window& window, CommandHistory& history, std::string_view line)
{
    history.search.stop();
    history.walk = -1;
    if (window.text(idc::status) == history.status_of_search)
        window.set_text(idc::status, Message(status_as_it_was, history.status_before_search));
    show_line(window, line);
}

// Has to be called before the search stops, since stop() forgets the match.
std::string shown_match(const CommandHistory& history)
{
    return history.search.match().value_or(history.line_before_search);
}

bool search_key(Window& window, CommandHistory& history, ConsoleFront& console, CommandKey key)
{
    switch (key) {
    case CommandKey::search:
        history.search.again();
        show_search(window, history);
        return true;
    case CommandKey::erase:
        history.search.erase();
        show_search(window, history);
        return true;
    case CommandKey::enter: leave_search(window, history, shown_match(history)); return true;
    case CommandKey::escape: leave_search(window, history, history.line_before_search); return true;
    case CommandKey::up:
    case CommandKey::down: break;
    }
    leave_search(window, history, shown_match(history));
    return EditProc4command(window, history, console, key);
}

}  // namespace

void keep_command_history(CommandHistory& history, const char* path)
{
    history.file = path;
    // Assigns into the existing object, so the reference held by search stays valid.
    history.recent = load_recent_commands(path);
    history.walk = -1;
}

bool EditProc4command(Window& window, CommandHistory& history, ConsoleFront& console, CommandKey key)
{
    if (history.search.active()) return search_key(window, history, console, key);
    switch (key) {
    case CommandKey::enter: enter_pressed(window, history, console); break;
    case CommandKey::up: up_pressed(window, history); break;
    case CommandKey::down: down_pressed(window, history); break;
    case CommandKey::escape: break;
    case CommandKey::search: start_search(window, history); break;
    case CommandKey::erase: return false;
    }
    return true;
}

bool command_line_typed(Window& window, CommandHistory& history, std::string_view text)
{
    if (!history.search.active()) return false;
    history.search.type(text);
    show_search(window, history);
    return true;
}

void end_command_search(Window& window, CommandHistory& history)
{
    // Unlike Escape, this keeps the match in the command line; without a search it does nothing.
    if (history.search.active()) leave_search(window, history, shown_match(history));
}
