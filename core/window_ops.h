// The window operations: the only door between the logic of every subsystem
// and the user interface. Plain C++, no toolkit types, so that serial/,
// terminal/, upgrade/ … build and test without Qt.
//
// Controls are addressed by their numeric IDs (core/control_ids.h); both
// windows know exactly the controls of core/control_table.h and abort on
// any other number (a fault of the caller, which no test may pass over).
// Two implementations exist: the Qt main dialog (gui/main_dialog.*) and the
// headless in-memory window (core/headless_window.*). In the Qt dialog a call
// from a worker thread is carried out on the UI thread in the order of the
// calls: one that returns nothing is queued and the worker goes on, one that
// returns a value (and a message box) waits and sees everything before it; a
// call from the UI thread runs directly, after what workers queued before it.
//
// Text is the program's 8-bit text, UTF-8. The program's own texts come as
// Messages (core/message.h), which each window renders in its language;
// the string forms show their text as it is (the module's words, a path). Rich edits (log view, command
// line, network views) receive appended bytes raw and decode them with the
// control's code page; a multi-byte character split across two appends
// shows whole, undecodable bytes show as U+FFFD.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/colour.h"
#include "core/message.h"
#include "core/utf8.h"

// The captions of the message box and of the question.
inline constexpr Text box_caption{"错误", "Error"};
inline constexpr Text question_caption{"提示", "Question"};

// Check state of a check box that counts as ticked.
inline constexpr int BST_CHECKED = 1;

// Code pages a rich edit can decode its bytes with.
enum class CodePage { utf8 = 65001, gb2312 = 936 };

// The views of received bytes (the log view, the network receive area) are
// held just above this many characters (Window::trim_head).
inline constexpr int view_limit = 20479;

// The bytes of an append up to end (from the previous span's end) in one colour.
struct ColourSpan {
    std::size_t end;
    Rgb colour;
};

// What one chunk does to a view of received bytes (Window::append_chunk).
struct ViewChunk {
    std::string_view bytes;
    // Each span in its colour, in order, covering the bytes; none: all of
    // them in the append colour.
    std::span<const ColourSpan> spans;
    // The append colour afterwards, when set; else the last span's colour.
    std::optional<Rgb> colour_after;
    // trim_head(view_limit, trim) before the bytes are added.
    int trim = 0;
};

class Window {
public:
    virtual ~Window() = default;

    // The control shows exactly this text (labels, edits, rich edits).
    virtual void set_text(int id, std::string_view text) = 0;
    // The same for a text of the program, in the window's language.
    virtual void set_text(int id, const Message& message) = 0;
    // The whole text.
    virtual std::string text(int id) = 0;
    // Copies at most limit - 1 bytes of text(id) into out and a terminating
    // zero, never a partial UTF-8 character; returns the count of bytes
    // copied, 0 for an empty control or limit < 1. The same in every window.
    int get_text(int id, char* out, int limit);
    // Number of characters of the control's text.
    virtual int text_length(int id) = 0;

    // BST_CHECKED (1) only when ticked, else 0.
    virtual int check_state(int id) = 0;
    // Shows the state; the click behaviours of the check boxes do not run.
    virtual void set_check(int id, int checked) = 0;
    // A disabled control takes no input.
    virtual void enable(int id, bool on) = 0;
    virtual bool is_enabled(int id) = 0;

    // Colour of the text that following appends to this rich edit get.
    virtual void set_append_color(int id, Rgb colour) = 0;
    // Appends raw bytes to the end of a rich edit, whatever is selected;
    // with a colour, that colour becomes the append colour first.
    virtual void append(int id, std::string_view bytes, std::optional<Rgb> colour = std::nullopt) = 0;
    // Removes the first count characters; count < 0 removes everything.
    virtual void delete_head(int id, int count) = 0;
    // Holds a rich edit near limit characters in one step: when it holds
    // more than limit, removes its first max(count, length - limit).
    virtual void trim_head(int id, int limit, int count) = 0;
    // The last line becomes visible.
    virtual void scroll_to_end(int id) = 0;
    // A chunk in one step: the head trimmed, the spans appended in their
    // colours, the append colour left, the end shown; the same as those
    // calls one by one. A stream's chunk is then one queued operation, not
    // four to six.
    virtual void append_chunk(int id, const ViewChunk& chunk) = 0;
    // Caret/selection in an edit, in characters; -1 as end means "to the end".
    virtual void set_selection(int id, int start, int end) = 0;
    // Sets the decoding of a rich edit and empties it; false if refused.
    virtual bool set_code_page(int id, CodePage page) = 0;

    // Port list: emptied, filled (kept sorted by text), entry 0 selected.
    virtual void port_list_reset(int id) = 0;
    virtual void port_list_add(int id, std::string_view entry, std::string_view tool_tip) = 0;
    virtual void port_list_select_first(int id) = 0;
    // Selects the entry with exactly this text; false (selection unchanged)
    // when the list has none.
    virtual bool port_list_select_entry(int id, std::string_view entry) = 0;

    // Modal message box owned by the main dialog, caption "错误", info icon;
    // the calling thread waits until it is closed.
    virtual void message_box(std::string_view text) = 0;
    virtual void message_box(const Message& message) = 0;
    // Modal yes/no question owned by the main dialog, caption "提示", No the
    // default; true only when the user answers Yes. The calling thread waits.
    virtual bool question(std::string_view text) = 0;
    virtual bool question(const Message& message) = 0;
    // Keyboard input goes to the control.
    virtual void set_focus(int id) = 0;
};
