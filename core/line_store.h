// The lines of a log view: text that only ever grows at its end and shrinks
// at its head, each line with its colour runs and arrival time. The view
// widget (gui/log_view.h) paints them; the find bar and the filter windows
// match them (core/line_search.h, core/line_filter.h).
//
// The text is UTF-8, as the decoder gives it and the matcher reads it.
// Positions and columns count UTF-16 units, a line break one: that is how
// the window operations have always counted a view's characters, and how
// the widget's text layouts count them. A line of ASCII only (most of a
// module's console) has as many units as bytes, and the two agree.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour.h"

struct ColourRun {
    int start;  // column of the run's first character in its line
    Rgb colour;
};

struct StoredLine {
    std::string text;  // UTF-8, without its line break
    int units = 0;     // its length in UTF-16 units
    std::vector<ColourRun> runs;
    long long arrival = -1;      // microseconds since the epoch; -1 not yet
    std::uint64_t revision = 0;  // new with every change of text or runs
};

// A place in the text: the line by its absolute number (lines removed from
// the head keep their numbers counted), a column in it.
struct TextPos {
    long long line;
    int column;
    auto operator<=>(const TextPos&) const = default;
};

// UTF-16 units of well-formed UTF-8 text.
int utf16_units(std::string_view text);
// Byte offset of a column of a line (a column inside a character: its start).
std::size_t byte_of_column(const StoredLine& line, int column);

class LineStore {
public:
    using LineDone = std::function<void(const StoredLine&)>;
    // The store holds its own text to this many units whatever its callers
    // trim, so that no view grows without bound.
    static constexpr int default_max_units = 4 * 1024 * 1024;

    explicit LineStore(int max_units = default_max_units);

    // What a head trim removed from the line that is now first (its number
    // and the columns it lost at its start), so that positions can follow.
    struct HeadCut {
        long long line = 0;
        int columns = 0;
    };

    // Adds text at the end in colour. LF, CR, CR LF within one call and
    // U+2029 are one line break each, as the rich edit took them. done, if
    // set, gets each line that its break completes. Returns the trim that
    // kept the store within its bound.
    HeadCut append(std::string_view text, Rgb colour, long long now, const LineDone& done = {});
    // Adds a whole line in its colours and ends it.
    HeadCut append_line(std::string_view text, const std::vector<ColourRun>& runs, long long now);
    // Removes the first count units, never half a character.
    HeadCut remove_head(int count);
    // Over limit units: removes the first max(count, length - limit).
    HeadCut trim_head(int limit, int count);
    void clear();

    int length() const { return length_; }
    long long first() const { return first_; }
    long long last() const { return first_ + static_cast<long long>(lines_.size()) - 1; }
    int count() const { return static_cast<int>(lines_.size()); }
    const StoredLine& line(long long n) const { return lines_[static_cast<std::size_t>(n - first_)]; }

    TextPos pos_of(int position) const;
    TextPos clamp(TextPos p) const;
    // Where p stands after a head trim.
    TextPos after_cut(TextPos p, const HeadCut& cut) const;
    TextPos start() const { return {first_, 0}; }
    TextPos end() const { return {last(), lines_.back().units}; }
    // One character on, or back, across line breaks (a surrogate pair is one).
    TextPos next_char(TextPos p) const;
    TextPos previous_char(TextPos p) const;
    // The text from a to b, with "\n" line breaks.
    std::string text(TextPos a, TextPos b) const;
    std::string plain_text() const { return text(start(), end()); }
    // The colour of the character at position; fallback in a line without runs.
    Rgb colour_at(int position, Rgb fallback) const;

private:
    StoredLine& last_line() { return lines_.back(); }
    void add_to_last_line(std::string_view part, Rgb colour, long long now);
    void end_line(long long now);
    void touch(StoredLine& l) { l.revision = ++revisions_; }

    int max_units_;
    std::deque<StoredLine> lines_;
    long long first_ = 0;  // absolute number of lines_[0]
    int length_ = 0;
    std::uint64_t revisions_ = 0;
};
