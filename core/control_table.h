// The controls of the main dialog: kind, caption and ID of each of them.
// Both windows are built from this table and address nothing else.
#pragma once

#include <span>
#include <string_view>

#include "core/text.h"

enum class ControlKind {
    push_button,
    flat_button,
    check_box,
    group_box,
    label,
    edit,
    edit_digits,
    edit_read_only,
    log_view,      // read-only rich edit, both scroll bars always shown
    command_line,  // one visible line of rich edit, no scroll bars
    rich_view,     // read-only rich edit, scroll bars as needed
    rich_input,    // editable rich edit, scroll bars as needed
    drop_down,     // sorted list whose text cannot be typed
};

// One row of the control table.
struct ControlRow {
    int id;  // 0 for the one label without an ID
    ControlKind kind;
    Text caption;  // in both languages; empty for a control without one
};

// All 131 controls, in creation (and stacking) order: group boxes come
// first so that the controls inside them stay on top.
std::span<const ControlRow> main_dialog_controls();

// The extension panel: 40021-40096 except 40068 (75 controls).
bool in_extension_panel(int id);
// The network panel: 40097-40126 (30 controls).
bool in_network_panel(int id);

// A window operation on a number that is no control of the dialog is a
// fault of the program that no window may pass over quietly: prints the ID
// and the operation to standard error and aborts.
[[noreturn]] void refuse_unknown_control(int id, std::string_view operation);
