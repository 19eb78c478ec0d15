// The module's WiFi configuration over AT commands: the chains behind
// "读取配置", "提交配置" and "恢复出厂" in the status panel.
//
// Each chain runs on the thread that calls it and touches no window; what
// the window needs from it is read before (the write plan) and shown after
// (the reading, the status text), so that the window can run a chain on a
// worker and stay responsive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "atconf/at_chain.h"
#include "core/window_ops.h"

// What a read found, field by field in the order of the chain.
struct PanelValue {
    int id;
    bool is_check;
    std::string text;  // the value as the module sent it (is_check, words: unused)
    bool ticked;       // is_check: the box's state
    // A value the program words from the module's (the link state), shown
    // in the window's language.
    std::optional<Message> words = std::nullopt;
};
using ModuleReading = std::vector<PanelValue>;

// The status panel's name of a field that holds text, for the status
// texts ("Station's SSID"); null for another control.
const Text* field_label(int id);

// A field's text must stay one line: a line end would end the command
// early and send the rest as a command of its own. The window and the
// command line judge a value by this.
bool holds_line_break(std::string_view value);

// Reads the module's configuration into reading, which is complete only
// when the result is done; then its field names the first value that the
// window cannot show whole.
ChainResult read_module_conf(const AtSettings& with, ModuleReading& reading);
// How the texts of a reading go into a window: as far as the Qt window
// can show them, or whole, byte for byte (the headless commands print them
// with every byte made visible).
enum class ReadingText { showable, whole };
// Shows a complete reading in the window.
void show_reading(Window& window, const ModuleReading& reading, ReadingText texts = ReadingText::showable);

// The commands of one write, composed from the status panel's fields.
struct WritePlan {
    std::vector<std::string> commands;
    // Outcome::refused (field named, nothing to send) when a field cannot
    // go into its command, else done.
    ChainResult refusal;
    bool refused() const { return refusal.outcome == ChainResult::Outcome::refused; }
};
// Reads the fields from the window: on the thread the window's answers
// are cheap for (the UI thread).
WritePlan plan_module_write(Window& window);
// Sends the plan's commands; "配置成功!" at the end.
ChainResult write_module_conf(const AtSettings& with, const WritePlan& plan);
// Restores the module's factory settings and restarts it, waiting until it
// answers again; "已经恢复出厂设置并重启!" at the end.
ChainResult factory_reset_module(const AtSettings& with);

// The status text of r on the status line, unless there is no port.
void show_chain_status(Window& window, const ChainResult& r);

// The whole of each button's action on the calling thread: -1 when no
// terminal port is open (nothing sent, locked or shown), 0 otherwise,
// whatever the chain's end.
int load_w60x_conf(Window& window, const AtSettings& with = {});
int set_w60x_conf(Window& window, const AtSettings& with = {});
int reset_w60x_conf(Window& window, const AtSettings& with = {});
