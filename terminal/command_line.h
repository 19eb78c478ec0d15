// The command line and the 20 quick commands.
#pragma once

#include "core/window_ops.h"

// Keys of the command line that have a meaning of their own.
enum class CommandKey { enter, up, down, escape };

// The last command sent from the command line, for the Up key. Whoever holds
// the command line keeps one for as long as it lives; a new one starts
// empty, as at program start.
struct CommandHistory {
    // The longest text the command line yields, and room for it with the
    // carriage return that follows the data.
    static constexpr int command_max = 1025;
    static constexpr int command_room = command_max + 2;

    char command[command_room] = {};           // the text as typed
    unsigned char command2[command_room] = {};  // the bytes made from it in hex mode
    // What went last: command in text mode, command2 in hex mode.
    const char* pcmd = command;
    int commandlen = 0;  // its length, without the carriage return

    CommandHistory() = default;
    // pcmd points into the object itself.
    CommandHistory(const CommandHistory&) = delete;
    CommandHistory& operator=(const CommandHistory&) = delete;
};

// The 20 quick-command edits get their stored texts.
void load_atcmd_form_conf(Window& window);
// Sends the text of quick-command edit edit_id and remembers it.
int send_at_command(Window& window, int edit_id);
// A key pressed in the command line, whose last command history holds; true
// when the key is consumed.
bool EditProc4command(Window& window, CommandHistory& history, CommandKey key);
