#include "terminal/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/control_ids.h"
#include "core/state.h"
#include "core/text_search.h"
#include "serial/hex_text.h"
#include "terminal/port_send.h"

namespace {

constexpr int command_max = CommandHistory::command_max;
constexpr int command_room = CommandHistory::command_room;

constexpr std::string_view special_prefix = "__vantor__:";
constexpr std::string_view help_text =
    "__vantor__:combdrate:new_number;\r\n__vantor__:xcombdrate:new_number\r\n__vantor__:codepage:utf8 | gb2312\r\n";

bool begins_with(const char* text, std::string_view prefix)
{
    return std::strncmp(text, prefix.data(), prefix.size()) == 0;
}

// Reads a number as atoi does: leading blanks, a sign, digits up to the
// first other character, 0 without digits; out-of-range values wrap into
// 32 bits instead of being undefined.
int leading_number(const char* text)
{
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

void show_status(Window& window, const char* format, unsigned value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    window.set_text(idc::status, text);
}

void set_log_code_page(Window& window, CodePage page, const char* done)
{
    bool set = window.set_code_page(idc::log_view, page);
    window.set_text(idc::status, set ? done : "重设串口显示编码失败!");
}

void run_special_command(Window& window, const char* rest)
{
    constexpr std::string_view combdrate = "combdrate:", xcombdrate = "xcombdrate:", codepage = "codepage:";
    if (begins_with(rest, combdrate)) {
        com_bdrate = leading_number(rest + combdrate.size());
        show_status(window, "重设串口默认波特率为%u!", static_cast<unsigned>(com_bdrate.load()));
    } else if (begins_with(rest, xcombdrate)) {
        xcom_bdrate = leading_number(rest + xcombdrate.size());
        show_status(window, "重设下载串口默认波特率为%u!", static_cast<unsigned>(xcom_bdrate.load()));
    } else if (begins_with(rest, codepage)) {
        const char* name = rest + codepage.size();
        if (starts_with_folded(name, "utf8"))
            set_log_code_page(window, CodePage::utf8, "重设串口显示编码为utf-8!");
        else if (starts_with_folded(name, "gb2312"))
            set_log_code_page(window, CodePage::gb2312, "重设串口显示编码为gb2312!");
    } else {
        window.append(idc::log_view, help_text);
        window.scroll_to_end(idc::log_view);
    }
}

// Sends the typed text (as hex pairs in hex mode) with a carriage return and
// keeps it as the last command.
void send_command(CommandHistory& h, const char* text, int length)
{
    std::memcpy(h.command, text, static_cast<std::size_t>(length) + 1);
    unsigned char* data;
    if (hexsend) {
        h.commandlen = static_cast<int>(hex_text_to_bytes(h.command, length, h.command2));
        h.pcmd = reinterpret_cast<const char*>(h.command2);
        data = h.command2;
    } else {
        h.commandlen = length;
        h.pcmd = h.command;
        data = reinterpret_cast<unsigned char*>(h.command);
    }
    unsigned char line[command_room];
    std::memcpy(line, data, static_cast<std::size_t>(h.commandlen));
    line[h.commandlen] = '\r';
    send_to_terminal_port(line, static_cast<std::size_t>(h.commandlen) + 1);
}

void enter_pressed(Window& window, CommandHistory& history)
{
    if (comfd == -1) return;
    char text[command_room];
    int length = window.get_text(idc::command_line, text, command_max + 1);
    if (length <= 0) return;
    if (begins_with(text, special_prefix)) {
        run_special_command(window, text + special_prefix.size());
        window.set_focus(idc::command_line);
        return;
    }
    send_command(history, text, length);
    window.set_text(idc::command_line, "");
    window.set_focus(idc::command_line);
}

void up_pressed(Window& window, const CommandHistory& history)
{
    window.set_text(idc::command_line,
                    std::string_view(history.pcmd, static_cast<std::size_t>(history.commandlen)));
    int end = window.text_length(idc::command_line);
    window.set_selection(idc::command_line, end, end);
    window.set_focus(idc::command_line);
}

}  // namespace

bool EditProc4command(Window& window, CommandHistory& history, CommandKey key)
{
    switch (key) {
    case CommandKey::enter: enter_pressed(window, history); break;
    case CommandKey::up: up_pressed(window, history); break;
    case CommandKey::down: window.set_text(idc::command_line, ""); break;
    case CommandKey::escape: break;
    }
    return true;
}
