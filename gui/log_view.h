// The log view and the network panel's receive area: a read-only view of
// console text that only ever grows at its end and shrinks at its head.
//
// It keeps a list of lines with their colour runs and lays out and paints
// only the lines on screen: a line gets its text layout when it is first
// painted, rows are filled opaquely, scrolling moves the pixels already
// painted, and the scroll bars repaint only when their thumbs move. Text
// arriving while the user has scrolled up is added and the head still trimmed,
// but the view holds still; back at the end (or End) it follows again.
//
// With its tools on (the console and the network receive area) the view also
// has a find bar (Ctrl+F), filter windows that follow its lines, and each
// line's arrival time in front of it, dimmed.
//
// Appended bytes are decoded with the view's code page; a character split
// across two appends shows whole. Positions count characters as the rich
// edit did: UTF-16 units, a line break one.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QTextLayout>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/text_decoder.h"
#include "core/window_ops.h"
#include "gui/find_bar.h"

class FilterWindow;

class LogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    enum class Bars { always, as_needed };
    LogView(Bars bars, QWidget* parent);
    ~LogView() override;

    struct ColourRun {
        int start;  // first character of the run in its line
        Rgb colour;
    };

    // The window operations' side.
    void append_bytes(std::string_view bytes);
    void set_append_colour(Rgb colour);
    int length() const { return length_; }
    // Removes the first count characters; count < 0 removes all.
    void delete_head(int count);
    // Over limit characters: removes the first max(count, length - limit).
    void trim_head(int limit, int count);
    // The text with "\n" line breaks.
    QString plain_text() const;
    void replace_text(const QString& text);
    // Selects from start to end (characters; -1: the end).
    void select_range(int start, int end);
    bool set_code_page(CodePage page);
    // Shows the end, unless the user has scrolled away from it.
    void scroll_to_end();

    // What the user sees and does.
    Rgb colour_at(int position) const;
    QString selected_text() const;
    void select_all();
    void copy() const;
    // True while the view follows the newest line.
    bool following() const { return following_; }
    // Index of the line at the top of the view, once pending changes are shown.
    int top_line();
    int line_count() const { return static_cast<int>(lines_.size()); }
    // Row height in pixels and the left margin of the text.
    int row_height() const { return row_height_; }
    static constexpr int margin = 4;

    // Find, filter and time (see above); the toggle and the find bar's
    // switches come from quellport.conf.
    void enable_tools();
    // Microseconds since the epoch of the arrival of each line; the system
    // clock unless set.
    void set_clock(std::function<long long()> clock) { clock_ = std::move(clock); }
    void set_timestamps(bool on);
    bool timestamps() const { return timestamps_; }
    // The line as the view shows it: its arrival time in front while shown.
    QString shown_line(int index) const;
    // Adds a whole line in its colours (a filter window's view).
    void append_line(const QString& text, const std::vector<ColourRun>& runs);
    void open_find();
    void close_find();
    FindBar* find_bar() const { return find_bar_; }
    bool finding() const { return find_bar_ && find_bar_->isVisible(); }
    void find_next();
    void find_previous();
    FilterWindow* open_filter();

signals:
    // A line has come complete (its break arrived), with its colour runs.
    void line_completed(const QString& text, const std::vector<ColourRun>& runs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Line {
        QString text;
        std::vector<ColourRun> runs;
        std::unique_ptr<QTextLayout> layout;  // made when first painted
        long long arrival = -1;  // microseconds since the epoch, -1 not yet
    };
    struct Match {
        long long line;
        int column;
        int length;
    };
    // A place in the text: the line by its absolute number (lines removed
    // from the head keep their numbers counted), a character in it.
    struct Pos {
        long long line;
        int column;
        auto operator<=>(const Pos&) const = default;
    };

    void add_text(const QString& text);
    void add_to_last_line(QStringView part);
    void start_line();
    void remove_head(int count);
    void clear_all();
    void limit_size();
    Line& line_at(long long abs) { return lines_[static_cast<std::size_t>(abs - first_abs_)]; }
    const Line& line_at(long long abs) const { return lines_[static_cast<std::size_t>(abs - first_abs_)]; }
    long long last_abs() const { return first_abs_ + static_cast<long long>(lines_.size()) - 1; }
    Pos pos_of(int position) const;
    Pos clamp(Pos p) const;
    Pos step(Pos p, int key, bool whole_document) const;

    // Batches the view's response to text changes into one step after the
    // operations at hand: scroll range, following the end, repaint of the
    // rows that changed.
    void changed();
    void settle();
    void update_ranges();
    void sync_top();
    void repaint_rows(long long from, long long to);
    int rows_visible() const;

    void measure_font();
    QTextLayout& layout_of(long long n);
    void forget_layouts();
    void forget_far_layouts();
    Pos hit(QPoint point);
    void drag_to(QPoint point);
    void show_pos(Pos p);
    void to_end();
    void set_top_value(int value);
    int text_x() const;
    QString stamp_of(const Line& line) const;

    void refresh_matches();
    void update_matches();
    void scan_matches(long long from, long long to);
    void go_to_match(int index);
    void show_match_count();
    void place_find_bar();

    TextDecoder decoder_;
    Rgb colour_ = 0;
    std::deque<Line> lines_;
    long long first_abs_ = 0;   // absolute number of lines_[0]
    int length_ = 0;
    std::vector<long long> laid_out_;  // lines with a layout, oldest first

    bool following_ = true;
    bool adjusting_ = false;   // the view itself moves the scroll bars
    bool settle_posted_ = false;
    long long top_abs_ = 0;    // absolute number of the top row's line
    long long dirty_from_ = -1;  // first changed line at the tail, -1 none
    bool head_dirty_ = false;    // the first line lost characters
    int widest_ = 0;           // widest line laid out so far, pixels

    int row_height_ = 1;
    int ascent_ = 0;

    Pos anchor_{0, 0};
    Pos cursor_{0, 0};
    bool dragging_ = false;

    bool tools_ = false;
    bool timestamps_ = false;
    int stamp_width_ = 0;
    std::function<long long()> clock_;
    long long chunk_time_ = -1;
    FindBar* find_bar_ = nullptr;
    TextPattern find_pattern_;
    std::vector<Match> matches_;  // over what the view holds, in order
    int current_ = -1;            // the selected match, -1 none
    bool followed_before_find_ = true;
};
