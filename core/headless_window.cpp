#include "core/headless_window.h"

#include <algorithm>

#include "core/utf8.h"

HeadlessWindow::HeadlessWindow() = default;

HeadlessWindow::Control& HeadlessWindow::at(int id)
{
    return controls_[id];
}

std::string HeadlessWindow::whole_text(const Control& c)
{
    if (!c.ports.empty() || c.port_selected >= 0) {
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
        Control& c = at(id);
        c.runs.clear();
        if (!copy.empty()) c.runs.push_back({c.colour, copy});
    }
    if (on_set_text) on_set_text(id, copy);
}

std::string HeadlessWindow::text(int id)
{
    std::lock_guard lock(mutex_);
    return whole_text(at(id));
}

int HeadlessWindow::text_length(int id)
{
    return utf8_length(text(id));
}

int HeadlessWindow::check_state(int id)
{
    std::lock_guard lock(mutex_);
    return at(id).checked == BST_CHECKED ? BST_CHECKED : 0;
}

void HeadlessWindow::set_check(int id, int checked)
{
    std::lock_guard lock(mutex_);
    at(id).checked = checked ? BST_CHECKED : 0;
}

void HeadlessWindow::enable(int id, bool on)
{
    std::lock_guard lock(mutex_);
    at(id).enabled = on;
}

bool HeadlessWindow::is_enabled(int id)
{
    std::lock_guard lock(mutex_);
    return at(id).enabled;
}

void HeadlessWindow::set_append_color(int id, Rgb colour)
{
    std::lock_guard lock(mutex_);
    at(id).colour = colour;
}

void HeadlessWindow::append(int id, std::string_view bytes, std::optional<Rgb> colour)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id);
    if (colour) c.colour = *colour;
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
    remove_head(at(id), count);
}

void HeadlessWindow::trim_head(int id, int limit, int count)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id);
    const int length = utf8_length(whole_text(c));
    if (length > limit) remove_head(c, std::max(count, length - limit));
}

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
    ++at(id).scrolls;
}

void HeadlessWindow::set_selection(int id, int start, int end)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id);
    c.selection = start < 0 ? utf8_length(whole_text(c)) : start;
    (void)end;
}

bool HeadlessWindow::set_code_page(int id, CodePage page)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id);
    if (!c.decoder) c.decoder = std::make_unique<TextDecoder>();
    if (!c.decoder->set_code_page(page)) return false;
    c.runs.clear();
    return true;
}

void HeadlessWindow::port_list_reset(int id)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id);
    c.ports.clear();
    c.port_selected = -1;
}

void HeadlessWindow::port_list_add(int id, std::string_view entry, std::string_view tool_tip)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id);
    std::pair<std::string, std::string> item{std::string(entry), std::string(tool_tip)};
    auto pos = std::upper_bound(c.ports.begin(), c.ports.end(), item,
                                [](const auto& a, const auto& b) { return a.first < b.first; });
    c.ports.insert(pos, std::move(item));
}

void HeadlessWindow::port_list_select_first(int id)
{
    port_list_select(id, 0);
}

void HeadlessWindow::port_list_select(int id, int index)
{
    std::lock_guard lock(mutex_);
    Control& c = at(id);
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

void HeadlessWindow::set_focus(int id)
{
    std::lock_guard lock(mutex_);
    focus_ = id;
}

std::vector<HeadlessWindow::Run> HeadlessWindow::runs(int id)
{
    std::lock_guard lock(mutex_);
    return at(id).runs;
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
    for (const auto& p : at(id).ports) out.push_back(p.first);
    return out;
}

std::string HeadlessWindow::port_tool_tip(int id)
{
    std::lock_guard lock(mutex_);
    const Control& c = at(id);
    if (c.port_selected < 0) return {};
    return c.ports[static_cast<std::size_t>(c.port_selected)].second;
}

int HeadlessWindow::selection_start(int id)
{
    std::lock_guard lock(mutex_);
    return at(id).selection;
}

int HeadlessWindow::focus()
{
    std::lock_guard lock(mutex_);
    return focus_;
}

int HeadlessWindow::scroll_count(int id)
{
    std::lock_guard lock(mutex_);
    return at(id).scrolls;
}
