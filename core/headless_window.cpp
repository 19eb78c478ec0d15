/*
 * Keeps the main dialog in memory as a map from control number to Control, filled once by the
 * constructor and neither extended nor shrunk afterwards. An operation takes mutex_, finds its
 * control through at(), and checks the kind before touching what only some kinds have. Text lives
 * in colour runs: appended bytes pass through the control's decoder in add_text, and old text
 * leaves at the front through trim and remove_head. mutex_ is not recursive, so a method that
 * calls another public one must not hold it at the time.
 */
#include "core/headless_window.h"

#include <algorithm>

#include "core/utf8.h"

namespace {
// The kinds that take appended text, colours, trimming and a code page. A kind not listed here has
// those operations ignored.
bool is_rich_edit(ControlKind kind)
{
    switch (kind) {
    case ControlKind::log_view:
    case ControlKind::command_line:
    case ControlKind::rich_view:
    case ControlKind::rich_input: return true;
    default: return false;
    }
}

bool is_line_edit(ControlKind kind)
{
    return kind == ControlKind::edit || kind == ControlKind::edit_digits || kind == ControlKind::edit_read_only;
}
}  // namespace

HeadlessWindow::HeadlessWindow(Language language) : language_(language)
{
    for (const ControlRow& spec : main_dialog_controls()) {
        Control& c = controls_[spec.id];
        c.kind = spec.kind;
        // An empty caption adds no run, so the control starts with no runs at all and reads as
        // empty text.
        if (const std::string_view caption = spec.caption.in(language_); !caption.empty())
            c.runs.push_back({0, std::string(caption)});
    }
}

// Looks up with find, since operator[] would create a control for an unknown number.
// refuse_unknown_control must not return, or the end iterator would be dereferenced. The reference
// outlives the lookup because the map's entries stay put, but its contents may be used only under
// mutex_.
HeadlessWindow::Control& HeadlessWindow::at(int id, const char* operation)
{
    auto it = controls_.find(id);
    if (it == controls_.end()) refuse_unknown_control(id, operation);
    return it->second;
}

// A drop-down's text is its selected entry, empty while none is selected; the other kinds give
// their runs joined in order.
std::string HeadlessWindow::whole_text(const Control& c)
{
    if (c.kind == ControlKind::drop_down) {
        if (c.port_selected < 0 || c.port_selected >= static_cast<int>(c.ports.size())) return {};
        return c.ports[static_cast<std::size_t>(c.port_selected)].first;
    }
    std::string s;
    for (const Run& r : c.runs) s += r.text;
    return s;
}

void HeadlessWindow::set_text(int id, std::string_view text)
{
    std::string copy(text);
    {
        std::lock_guard lock(mutex_);
        Control& c = at(id, __func__);
        if (c.kind == ControlKind::drop_down) return;
        c.runs.clear();
        if (!copy.empty()) c.runs.push_back({c.colour, copy});
    }
    // The inner block has released mutex_ by now, so the callback may call the window again
    // without deadlock. A drop-down has returned before this and is not reported.
    if (on_set_text) on_set_text(id, copy);
}

// Through the string form, which a test's window may watch.
void HeadlessWindow::set_text(int id, const Message& message)
{
    set_text(id, render(message, language_));
}

std::string HeadlessWindow::text(int id)
{
    std::lock_guard lock(mutex_);
    return whole_text(at(id, __func__));
}

int HeadlessWindow::text_length(int id)
{
    // text() takes mutex_ itself; locking here too would deadlock.
    return utf8_length(text(id));
}

int HeadlessWindow::check_state(int id)
{
    std::lock_guard lock(mutex_);
    const Control& c = at(id, __func__);
    return c.kind == ControlKind::check_box && c.checked == BST_CHECKED ? BST_CHECKED : 0;
}

void HeadlessWindow::set_check(int id, int checked)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    // Any non-zero value is stored as BST_CHECKED, so check_state has only two results to give.
    if (c.kind == ControlKind::check_box) c.checked = checked ? BST_CHECKED : 0;
}

void HeadlessWindow::enable(int id, bool on)
{
    std::lock_guard lock(mutex_);
    at(id, __func__).enabled = on;
}

bool HeadlessWindow::is_enabled(int id)
{
    std::lock_guard lock(mutex_);
    return at(id, __func__).enabled;
}

void HeadlessWindow::set_append_color(int id, Rgb colour)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (is_rich_edit(c.kind)) c.colour = colour;
}

void HeadlessWindow::append(int id, std::string_view bytes, std::optional<Rgb> colour)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (!is_rich_edit(c.kind)) return;
    // The colour stays set for later appends that name none, just as after set_append_color.
    if (colour) c.colour = *colour;
    add_text(c, bytes);
}

// Decodes with the control's one decoder, made on first use and kept between calls, so that any
// state it holds carries over to the next bytes. Bytes that yield no text yet add no run. Text in
// the colour of the last run joins that run, so a new run starts only where the colour changes.
// The caller holds mutex_ and has set c.colour.
void HeadlessWindow::add_text(Control& c, std::string_view bytes)
{
    if (!c.decoder) c.decoder = std::make_unique<TextDecoder>();
    std::string text = c.decoder->decode(bytes);
    if (text.empty()) return;
    if (!c.runs.empty() && c.runs.back().colour == c.colour)
        c.runs.back().text += text;
    else
        c.runs.push_back({c.colour, std::move(text)});
}

void HeadlessWindow::delete_head(int id, int count)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (!is_rich_edit(c.kind)) return;
    remove_head(c, count);
}

void HeadlessWindow::trim_head(int id, int limit, int count)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (!is_rich_edit(c.kind)) return;
    trim(c, limit, count);
}

// Does nothing up to the limit; past it, removes at least the excess, and more if count asks for
// it. With length 120 and limit 100, a count of 10 removes 20 and a count of 50 removes 50. The
// excess is positive here, so a negative count cannot reach remove_head and clear the text.
void HeadlessWindow::trim(Control& c, int limit, int count)
{
    const int length = utf8_length(whole_text(c));
    if (length > limit) remove_head(c, std::max(count, length - limit));
}

// A negative count removes everything. Otherwise whole runs go while they fit in the count, and
// the next run loses only its start, keeping its colour: with runs of 5 and 8 and a count of 7,
// the first is erased and the second keeps its last 6.
void HeadlessWindow::remove_head(Control& c, int count)
{
    if (count < 0) {
        c.runs.clear();
        return;
    }
    while (count > 0 && !c.runs.empty()) {
        Run& first = c.runs.front();
        int len = utf8_length(first.text);
        if (len <= count) {
            count -= len;
            c.runs.erase(c.runs.begin());
        } else {
            first.text.erase(0, utf8_offset(first.text, count));
            count = 0;
        }
    }
}

void HeadlessWindow::scroll_to_end(int id)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (is_rich_edit(c.kind)) ++c.scrolls;
}

void HeadlessWindow::append_chunk(int id, const ViewChunk& chunk)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (!is_rich_edit(c.kind)) return;
    // Trimmed before the new text goes in, so the control can stand above view_limit by this
    // chunk's text until the next trim.
    trim(c, view_limit, chunk.trim);
    std::size_t from = 0;
    // Each span colours the bytes from the previous end up to its own. With 12 bytes and spans
    // ending at 4 and 10, bytes 0 to 3 take the first colour, 4 to 9 the second, and 10 and 11
    // keep the second. An end past the bytes is cut to their size, and one that lies behind from
    // adds nothing but still sets the colour.
    for (const ColourSpan& span : chunk.spans) {
        c.colour = span.colour;
        const std::size_t end = std::min(span.end, chunk.bytes.size());
        if (end > from) add_text(c, chunk.bytes.substr(from, end - from));
        from = std::max(from, end);
    }
    if (from < chunk.bytes.size()) add_text(c, chunk.bytes.substr(from));
    // Set last, so it colours what is appended next and not this chunk's tail.
    if (chunk.colour_after) c.colour = *chunk.colour_after;
    ++c.scrolls;
}

void HeadlessWindow::set_selection(int id, int start, int end)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (!is_rich_edit(c.kind) && !is_line_edit(c.kind)) return;
    // A negative start stands for the end of the text.
    c.selection = start < 0 ? utf8_length(whole_text(c)) : start;
    (void)end;
}

bool HeadlessWindow::set_code_page(int id, CodePage page)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (!is_rich_edit(c.kind)) return false;
    if (!c.decoder) c.decoder = std::make_unique<TextDecoder>();
    // The text is cleared only once the decoder has taken the page; on a refusal it stays as it
    // was.
    if (!c.decoder->set_code_page(page)) return false;
    c.runs.clear();
    return true;
}

void HeadlessWindow::port_list_reset(int id)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (c.kind != ControlKind::drop_down) return;
    c.ports.clear();
    c.port_selected = -1;
}

void HeadlessWindow::port_list_add(int id, std::string_view entry, std::string_view tool_tip)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (c.kind != ControlKind::drop_down) return;
    std::pair<std::string, std::string> item{std::string(entry), std::string(tool_tip)};
    // Keeps the list sorted by entry, which the search itself relies on. Equal entries stay in the
    // order they were added. The comparison is by bytes, so "COM10" comes before "COM2".
    auto pos = std::upper_bound(c.ports.begin(), c.ports.end(), item,
                                [](const auto& a, const auto& b) { return a.first < b.first; });
    c.ports.insert(pos, std::move(item));
}

void HeadlessWindow::port_list_select_first(int id)
{
    // On an empty list index 0 is out of range, which leaves nothing selected.
    port_list_select(id, 0);
}

// Takes the first entry equal to the text; when none is, the earlier selection stands.
bool HeadlessWindow::port_list_select_entry(int id, std::string_view entry)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (c.kind != ControlKind::drop_down) return false;
    for (std::size_t i = 0; i < c.ports.size(); ++i) {
        if (c.ports[i].first != entry) continue;
        c.port_selected = static_cast<int>(i);
        return true;
    }
    return false;
}

void HeadlessWindow::port_list_select(int id, int index)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id, __func__);
    if (c.kind != ControlKind::drop_down) return;
    // An index outside the list deselects, so port_selected is either -1 or a valid index, as
    // port_tool_tip needs.
    c.port_selected = index >= 0 && index < static_cast<int>(c.ports.size()) ? index : -1;
}

void HeadlessWindow::message_box(std::string_view text)
{
    std::string copy(text);
    {
        std::lock_guard lock(mutex_);
        boxes_.push_back(copy);
    }
    if (on_message_box) on_message_box(copy);
}

void HeadlessWindow::message_box(const Message& message)
{
    // Rendered without the lock, which the string form takes; language_ is const and needs none.
    message_box(render(message, language_));
}

bool HeadlessWindow::question(const Message& message)
{
    return question(render(message, language_));
}

// Returns at once with the stored answer, so a test has to call set_question_answer before the
// code that asks.
bool HeadlessWindow::question(std::string_view text)
{
    std::lock_guard lock(mutex_);
    questions_.emplace_back(text);
    return answer_;
}

std::vector<std::string> HeadlessWindow::questions()
{
    std::lock_guard lock(mutex_);
    return questions_;
}

void HeadlessWindow::set_question_answer(bool yes)
{
    std::lock_guard lock(mutex_);
    answer_ = yes;
}

void HeadlessWindow::set_focus(int id)
{
    std::lock_guard lock(mutex_);
    at(id, __func__);  // refuses a number that is no control
    focus_ = id;
}

// Returns a copy, as do the other list getters, so the caller can read it after the lock is gone
// while other threads go on appending.
std::vector<HeadlessWindow::Run> HeadlessWindow::runs(int id)
{
    std::lock_guard lock(mutex_);
    return at(id, __func__).runs;
}

std::vector<std::string> HeadlessWindow::message_boxes()
{
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<std::string> HeadlessWindow::port_entries(int id)
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& p : at(id, __func__).ports) out.push_back(p.first);
    return out;
}

std::string HeadlessWindow::port_tool_tip(int id)
{
    std::lock_guard lock(mutex_);
    const Control& c = at(id, __func__);
    if (c.port_selected < 0) return {};
    return c.ports[static_cast<std::size_t>(c.port_selected)].second;
}

int HeadlessWindow::selection_start(int id)
{
    std::lock_guard lock(mutex_);
    return at(id, __func__).selection;
}

int HeadlessWindow::focus()
{
    std::lock_guard lock(mutex_);
    return focus_;
}

int HeadlessWindow::scroll_count(int id)
{
    std::lock_guard lock(mutex_);
    return at(id, __func__).scrolls;
}
