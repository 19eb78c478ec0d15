/*
 * Splits text into lines at the end of a deque and cuts it at the head, counting UTF-16 units
 * beside the UTF-8 bytes. Text enters through add_to_last_line() and end_line(); both append
 * functions then trim and return a HeadCut, with which after_cut() moves a position held outside.
 * The deque is never empty: its last line is the one still being written, so last_line() and end()
 * need no check. length_ is the units of all lines plus one for each line but the last.
 */
#include "core/line_store.h"

#include <algorithm>

namespace {
constexpr std::string_view paragraph_separator = "\xE2\x80\xA9";  // U+2029

bool is_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Bytes and UTF-16 units of the character that starts with lead.
int bytes_of(unsigned char lead)
{
    // A stray continuation byte counts as one byte, so the loops that step by this always advance.
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

int units_of(unsigned char lead)
{
    // Characters of four bytes lie above U+FFFF and take a surrogate pair.
    return lead >= 0xF0 ? 2 : 1;
}

bool ascii_only(const StoredLine& l)
{
    // Characters of two, three and four bytes have 1, 1 and 2 units, so the counts agree only for
    // ASCII, where a column is also a byte offset.
    return l.units == static_cast<int>(l.text.size());
}

// The first byte offset at or after a column that starts a character.
std::size_t byte_at_or_after(const StoredLine& l, int column)
{
    if (ascii_only(l)) return static_cast<std::size_t>(std::clamp(column, 0, l.units));
    std::size_t i = 0;
    // Rounds up: column 1, inside a leading four-byte character, gives offset 4, so a cut there
    // takes the whole character.
    for (int u = 0; i < l.text.size() && u < column;) {
        const auto lead = static_cast<unsigned char>(l.text[i]);
        i += static_cast<std::size_t>(bytes_of(lead));
        u += units_of(lead);
    }
    return std::min(i, l.text.size());
}
}  // namespace

int utf16_units(std::string_view text)
{
    int n = 0;
    for (unsigned char c : text) n += is_continuation(c) ? 0 : units_of(c);
    return n;
}

std::size_t byte_of_column(const StoredLine& l, int column)
{
    if (ascii_only(l)) return static_cast<std::size_t>(std::clamp(column, 0, l.units));
    std::size_t i = 0;
    for (int u = 0; i < l.text.size();) {
        const auto lead = static_cast<unsigned char>(l.text[i]);
        // Rounds down, unlike byte_at_or_after(): column 1 inside a leading four-byte character
        // gives offset 0.
        if (u + units_of(lead) > column) break;
        i += static_cast<std::size_t>(bytes_of(lead));
        u += units_of(lead);
    }
    return std::min(i, l.text.size());
}

LineStore::LineStore(int max_units) : max_units_(max_units)
{
    lines_.emplace_back();
}

LineStore::HeadCut LineStore::append(std::string_view text, Rgb colour, long long now, const LineDone& done)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t width = 0;  // bytes of the line break at i, 0 none
        if (text[i] == '\n') width = 1;
        else if (text[i] == '\r') width = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        else if (text[i] == paragraph_separator[0] && text.substr(i, paragraph_separator.size()) == paragraph_separator) width = paragraph_separator.size();
        if (width == 0) continue;
        add_to_last_line(text.substr(start, i - start), colour, now);
        if (done) {
            // end_line() would stamp an empty line only after done has seen it, so the time is set
            // here first.
            if (last_line().arrival < 0) last_line().arrival = now;
            done(last_line());
        }
        end_line(now);
        // The loop's own increment steps over the last byte of the break: for CR LF at 5, i
        // becomes 6 and the next line starts at 7.
        i += width - 1;
        start = i + 1;
    }
    add_to_last_line(text.substr(start), colour, now);
    return trim_head(max_units_, 0);
}

LineStore::HeadCut LineStore::append_line(std::string_view text, const std::vector<ColourRun>& runs, long long now)
{
    // A temporary line, made only so that byte_of_column() can turn the runs' columns into byte
    // offsets.
    const StoredLine source{std::string(text), utf16_units(text), {}, -1, 0};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::size_t from = byte_of_column(source, runs[i].start);
        const std::size_t to = i + 1 < runs.size() ? byte_of_column(source, runs[i + 1].start) : text.size();
        add_to_last_line(text.substr(from, to - from), runs[i].colour, now);
    }
    if (runs.empty()) add_to_last_line(text, 0, now);
    end_line(now);
    return trim_head(max_units_, 0);
}

void LineStore::add_to_last_line(std::string_view part, Rgb colour, long long now)
{
    if (part.empty()) return;
    StoredLine& l = last_line();
    if (l.arrival < 0) l.arrival = now;
    // A run starts at the line's length before the new part is added; text in the same colour
    // extends the last run.
    if (l.runs.empty() || l.runs.back().colour != colour) l.runs.push_back({l.units, colour});
    const int units = utf16_units(part);
    l.text += part;
    l.units += units;
    length_ += units;
    touch(l);
}

// The line's break: an empty line's arrival is the time of its break.
void LineStore::end_line(long long now)
{
    if (last_line().arrival < 0) last_line().arrival = now;
    lines_.emplace_back();
    ++length_;
}

LineStore::HeadCut LineStore::remove_head(int count)
{
    count = std::min(count, length_);
    // Whole lines go only together with their break, and the last line always stays. For "abc" and
    // "defg" with count 6, the first line takes 4 and the remaining 2 cut "de" from the second.
    while (count > 0 && lines_.size() > 1 && count >= lines_.front().units + 1) {
        count -= lines_.front().units + 1;
        length_ -= lines_.front().units + 1;
        lines_.pop_front();
        ++first_;
    }
    HeadCut cut{first_, 0};
    if (count <= 0) return cut;
    StoredLine& l = lines_.front();
    const std::size_t bytes = byte_at_or_after(l, std::min(count, l.units));
    const int k = utf16_units(std::string_view(l.text).substr(0, bytes));
    l.text.erase(0, bytes);
    l.units -= k;
    length_ -= k;
    // Runs cut through move to column 0, and of several there only the last still colours text:
    // starts 0, 3, 8 cut by 5 become 0, 0, 3, and the first is dropped.
    for (ColourRun& r : l.runs) r.start = std::max(0, r.start - k);
    while (l.runs.size() > 1 && l.runs[1].start == 0) l.runs.erase(l.runs.begin());
    touch(l);
    cut.columns = k;
    return cut;
}

LineStore::HeadCut LineStore::trim_head(int limit, int count)
{
    if (length_ <= limit) return {first_, 0};
    // With length 120 and limit 100, a count of 50 removes 50, and a count of 10 removes 20.
    return remove_head(std::max(count, length_ - limit));
}

void LineStore::clear()
{
    // Numbering goes on past the cleared lines, so an old position never names a new line; clamp()
    // moves it to the start.
    first_ += static_cast<long long>(lines_.size());
    lines_.clear();
    lines_.emplace_back();
    length_ = 0;
}

TextPos LineStore::pos_of(int position) const
{
    position = std::clamp(position, 0, length_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // The place before a break belongs to the line it ends: in "ab" and "c", position 2 is
        // column 2 of the first line and 3 is column 0 of the second.
        if (position <= lines_[i].units) return {first_ + static_cast<long long>(i), position};
        position -= lines_[i].units + 1;
    }
    return end();
}

TextPos LineStore::clamp(TextPos p) const
{
    if (p.line < first_) return start();
    if (p.line > last()) return end();
    return {p.line, std::clamp(p.column, 0, line(p.line).units)};
}

TextPos LineStore::after_cut(TextPos p, const HeadCut& cut) const
{
    if (p.line == cut.line) p.column = std::max(0, p.column - cut.columns);
    return clamp(p);
}

TextPos LineStore::next_char(TextPos p) const
{
    const StoredLine& l = line(p.line);
    if (p.column >= l.units) return p.line < last() ? TextPos{p.line + 1, 0} : p;
    const std::size_t at = byte_of_column(l, p.column);
    return {p.line, std::min(l.units, p.column + units_of(static_cast<unsigned char>(l.text[at])))};
}

TextPos LineStore::previous_char(TextPos p) const
{
    if (p.column <= 0) return p.line > first_ ? TextPos{p.line - 1, line(p.line - 1).units} : p;
    const StoredLine& l = line(p.line);
    // One unit back may land inside a surrogate pair; byte_of_column() then goes to the
    // character's start, so the whole pair is stepped over.
    const std::size_t at = byte_of_column(l, p.column - 1);
    return {p.line, utf16_units(std::string_view(l.text).substr(0, at))};
}

std::string LineStore::text(TextPos a, TextPos b) const
{
    a = clamp(a);
    b = clamp(b);
    std::string s;
    for (long long n = a.line; n <= b.line; ++n) {
        const StoredLine& l = line(n);
        const std::size_t from = n == a.line ? byte_of_column(l, a.column) : 0;
        const std::size_t to = n == b.line ? byte_of_column(l, b.column) : l.text.size();
        // Guards the case where b lies before a on the same line, which gives an empty string.
        if (to > from) s.append(l.text, from, to - from);
        if (n < b.line) s += '\n';
    }
    return s;
}

Rgb LineStore::colour_at(int position, Rgb fallback) const
{
    const TextPos p = pos_of(position);
    const StoredLine& l = line(p.line);
    if (l.runs.empty()) return fallback;
    Rgb c = l.runs.front().colour;
    for (const ColourRun& r : l.runs)
        if (r.start <= p.column) c = r.colour;
    return c;
}
