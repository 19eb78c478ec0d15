// The command line and the 20 quick commands.
#pragma once

#include "core/window_ops.h"

// Keys of the command line that have a meaning of their own.
enum class CommandKey { enter, up, down, escape };

// The 20 quick-command edits get their stored texts.
void load_atcmd_form_conf(Window& window);
// Sends the text of quick-command edit edit_id and remembers it.
int send_at_command(Window& window, int edit_id);
// A key pressed in the command line; true when the key is consumed.
bool EditProc4command(Window& window, CommandKey key);
// Forgets the last command, as at program start. The history lives as long
// as the process; tests start each case from nothing with this.
void forget_last_command();
