// The command line and the 20 quick commands.
#pragma once

#include <string>
#include <string_view>

#include "core/window_ops.h"
#include "terminal/console_session.h"
#include "terminal/command_history.h"

// Keys of the command line that have a meaning of their own: search is
// Ctrl+R, erase is Backspace (its own only while searching).
enum class CommandKey { enter, up, down, escape, search, erase };

// The command line's history: the last command sent, which the first Up
// gives back as the program always did, then the lines entered before it
// (RecentCommands), and the backward search through them. Whoever holds the
// command line keeps one for as long as it lives; a new one starts empty, as
// at program start, and keeps its lines in a file only once told where
// (keep_command_history).
struct CommandHistory {
    // The longest text the command line yields, and room for it with the
    // carriage return that follows the data.
    static constexpr int command_max = 1025;
    static constexpr int command_room = command_max + 2;

    char command[command_room] = {};           // the text as typed
    unsigned char command2[command_room] = {};  // the bytes made from it in hex mode
    int commandlen = 0;  // the length of the bytes sent, without the carriage return
    bool sent = false;   // something was sent in this run

    RecentCommands recent;  // every line entered, special commands too
    std::string file;       // where recent is kept; empty: nowhere
    // Where Up and Down stand: 0 is the last command, -1 the line as typed.
    int walk = -1;

    HistorySearch search{recent};
    std::string line_before_search;
    std::string status_before_search;  // the status line, given back after the search
    std::string status_of_search;      // what the search shows there now

    CommandHistory() = default;
    // search points into the object itself.
    CommandHistory(const CommandHistory&) = delete;
    CommandHistory& operator=(const CommandHistory&) = delete;
};

// The 20 quick-command edits get their stored texts.
void load_atcmd_form_conf(Window& window);
// Sends the text of quick-command edit edit_id to the console's open port
// (as hex pairs when it opened with "16进制发送") and remembers it.
int send_at_command(Window& window, const ConsoleFront& console, int edit_id);
// From now on the history's lines are read from and kept in the file at path
// (command_history_file of the working folder for the program).
void keep_command_history(CommandHistory& history, const char* path);
// A key pressed in the command line; true when the key is consumed (always,
// but for erase outside a search). Up and Down walk through the history: the
// last command first, then the lines entered before it, newest first; Down
// past the newest empties the line. While a search runs, Enter takes the
// line it shows, Esc gives back the line as it was, Ctrl+R goes to the next
// older match, and Up or Down take the line and then walk. Enter sends the
// line to the console's open port, or runs a special command, which may
// change the console's rates for the next open and download.
bool EditProc4command(Window& window, CommandHistory& history, ConsoleFront& console, CommandKey key);
// Text typed into the command line; while a search runs it narrows the
// search and is consumed (true), otherwise it is the line's own (false).
bool command_line_typed(Window& window, CommandHistory& history, std::string_view text);
// Another key, or the focus leaving the line, ends a running search with
// the line it shows.
void end_command_search(Window& window, CommandHistory& history);
