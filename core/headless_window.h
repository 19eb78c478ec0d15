// The in-memory window: every control of the main dialog as plain data,
// made from the control table with its kind, and nothing else: an
// operation on any other number aborts, as in the Qt dialog. An operation
// that does not fit the control's kind does what the Qt dialog does with
// it: nothing (checking a label, appending to an edit, filling a button's
// port list). Used by logic tests and by the headless sub-commands. Calls
// from any thread are serialised by one mutex, which stands in for
// "carried out on the UI thread while the caller waits".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/control_table.h"
#include "core/text_decoder.h"
#include "core/window_ops.h"

class HeadlessWindow : public Window {
public:
    // A run of appended text in one colour.
    struct Run {
        Rgb colour;
        std::string text;
        bool operator==(const Run&) const = default;
    };

    // Shows the program's texts (Messages, captions) in language.
    explicit HeadlessWindow(Language language = Language::zh);

    Language language() const { return language_; }

    void set_text(int id, std::string_view text) override;
    void set_text(int id, const Message& message) override;
    std::string text(int id) override;
    int text_length(int id) override;
    int check_state(int id) override;
    void set_check(int id, int checked) override;
    void enable(int id, bool on) override;
    bool is_enabled(int id) override;
    void set_append_color(int id, Rgb colour) override;
    void append(int id, std::string_view bytes, std::optional<Rgb> colour = std::nullopt) override;
    void delete_head(int id, int count) override;
    void trim_head(int id, int limit, int count) override;
    void scroll_to_end(int id) override;
    void append_chunk(int id, const ViewChunk& chunk) override;
    void set_selection(int id, int start, int end) override;
    bool set_code_page(int id, CodePage page) override;
    void port_list_reset(int id) override;
    void port_list_add(int id, std::string_view entry, std::string_view tool_tip) override;
    void port_list_select_first(int id) override;
    bool port_list_select_entry(int id, std::string_view entry) override;
    void message_box(std::string_view text) override;
    void message_box(const Message& message) override;
    // Records the question and gives the answer set (No until set).
    bool question(std::string_view text) override;
    bool question(const Message& message) override;
    void set_focus(int id) override;

    // What tests and sub-commands look at.
    std::vector<Run> runs(int id);
    std::vector<std::string> message_boxes();
    std::vector<std::string> questions();
    // The answer to every following question, as the user would click it.
    void set_question_answer(bool yes);
    std::vector<std::string> port_entries(int id);
    std::string port_tool_tip(int id);
    int selection_start(int id);
    int focus();
    int scroll_count(int id);
    // Selects port list entry i (as the user picking it).
    void port_list_select(int id, int index);

    // Called after each set_text and each message box, outside the lock.
    std::function<void(int id, const std::string& text)> on_set_text;
    std::function<void(const std::string& text)> on_message_box;

private:
    struct Control {
        ControlKind kind = ControlKind::label;
        std::vector<Run> runs;
        std::string plain;  // text of controls that are not rich edits
        bool enabled = true;
        int checked = 0;
        Rgb colour = 0;
        int selection = 0;
        int scrolls = 0;
        std::unique_ptr<TextDecoder> decoder;
        std::vector<std::pair<std::string, std::string>> ports;  // entry, tool tip
        int port_selected = -1;
    };
    // The control with this ID, refused in the name of the operation when
    // there is none; the caller holds mutex_.
    Control& at(int id, const char* operation);
    static void remove_head(Control& c, int count);
    static void trim(Control& c, int limit, int count);
    static void add_text(Control& c, std::string_view bytes);
    static std::string whole_text(const Control& c);

    const Language language_;
    std::mutex mutex_;
    std::map<int, Control> controls_;
    std::vector<std::string> boxes_;
    std::vector<std::string> questions_;
    bool answer_ = false;
    int focus_ = 0;
};
