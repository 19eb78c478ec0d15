// The log view and the network panel's receive area: a read-only view of
// console text that only ever grows at its end and shrinks at its head.
//
// Its lines, their colour runs, trims and positions are a LineStore
// (core/line_store.h); the widget lays out and paints only the lines on
// screen: a line gets its text layout when it is first
// painted, rows are filled opaquely, scrolling moves the pixels already
// painted, and the scroll bars repaint only when their thumbs move. Text
// arriving while the user has scrolled up is added and the head still trimmed,
// but the view holds still; back at the end (or End) it follows again.
//
// With its tools on (the console and the network receive area) the view also
// has a find bar (Ctrl+F), filter windows that follow its lines, and each
// line's arrival time in front of it, dimmed. The find bar's matching goes in
// steps of bounded time across turns of the event loop (core/line_search.h),
// so that the view answers input whatever the pattern.
//
// Appended bytes are decoded with the view's code page; a character split
// across two appends shows whole. Positions count characters as the rich
// edit did: UTF-16 units, a line break one.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QRawFont>
#include <QString>
#include <QTextLayout>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/line_search.h"
#include "core/line_store.h"
#include "core/text_decoder.h"
#include "core/window_ops.h"
#include "gui/find_bar.h"

class FilterWindow;
class QPainter;

class LogView : public QAbstractScrollArea {
    Q_OBJECT

public:
    enum class Bars { always, as_needed };
    LogView(Bars bars, QWidget* parent);
    ~LogView() override;

    // The window operations' side.
    void append_bytes(std::string_view bytes);
    void set_append_colour(Rgb colour);
    int length() const { return store_.length(); }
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
    int line_count() const { return store_.count(); }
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
    // How a line's arrival is shown: "<2026.01.02 03:04:05.000042> ", the
    // time of day "03:04:05.000 ", or the time since the line before it
    // "+0.012 ".
    enum class StampForm { full = 0, clock = 1, delta = 2 };
    void set_stamp_form(StampForm form);
    StampForm stamp_form() const { return stamp_form_; }
    // The line as the view shows it: its arrival time in front while shown.
    QString shown_line(int index) const;
    // Adds a whole line (UTF-8) in its colours (a filter window's view), with
    // the arrival time of the line it shows (now when it has none).
    void append_line(std::string_view text, const std::vector<ColourRun>& runs, long long arrival = -1);
    // Each line the view keeps whose break has come, oldest first.
    void for_each_complete_line(const std::function<void(const StoredLine&)>& take) const;
    void open_find();
    void close_find();
    FindBar* find_bar() const { return find_bar_; }
    bool finding() const { return find_bar_ && find_bar_->isVisible(); }
    // True while the find bar's pattern has lines left to match.
    bool searching() const { return search_.pending(); }
    void find_next();
    void find_previous();
    FilterWindow* open_filter();

    // The longest the view matches in one turn of the event loop before it
    // lets input in (one line is the smallest step).
    static constexpr std::chrono::milliseconds match_slice{10};
    // Text that comes in is shown at most this often, the first change
    // after a quiet spell at once (what the user does shows at once).
    void set_settle_period(std::chrono::milliseconds period);

signals:
    // The arrival times were switched on or off.
    void timestamps_switched(bool on);
    void stamp_form_switched(LogView::StampForm form);
    // Lines have come complete (their breaks arrived), with their colour
    // runs; the lines are the view's own, valid while the signal runs.
    void lines_completed(const std::vector<const StoredLine*>& lines);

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
    struct Layout {
        std::uint64_t revision;  // of the line it was made for
        std::unique_ptr<QTextLayout> layout;
    };
    // The glyphs of a line of printable ASCII in the view's font, placed
    // along its baseline: most console lines. Made once per line from a
    // table of the font's 95 glyphs, without the text layout's shaping.
    struct GlyphLine {
        std::uint64_t revision = 0;
        QVector<quint32> glyphs;
        QVector<QPointF> positions;
        qreal width = 0;
    };
    struct AsciiFont {
        QRawFont font;
        quint32 glyph[95] = {};  // 0: the font has none, the line is laid out
        qreal advance[95] = {};
    };

    void add_text(std::string_view text);
    void follow_cut(const LineStore::HeadCut& cut);
    void mark_tail_dirty();
    void clear_all();
    long long now() const;
    TextPos step(TextPos p, int key, bool whole_document) const;

    // Batches the view's response to text changes into one step after the
    // operations at hand: scroll range, following the end, repaint of the
    // rows that changed.
    void changed();
    void settle();
    void update_ranges();
    void show_needed_bars();
    void sync_top();
    void repaint_rows(long long from, long long to);
    int rows_visible() const;

    void measure_font();
    QTextLayout& layout_of(long long n);
    // The line's glyphs, or nullptr when it needs a text layout.
    const GlyphLine* glyphs_of(long long n);
    bool ascii_glyphs(std::string_view text, GlyphLine& out) const;
    void draw_glyphs(QPainter& p, const StoredLine& line, const GlyphLine& g, QPointF origin, int from, int to,
                     const QBrush& selected_text) const;
    void forget_layouts();
    void forget_far_layouts();
    TextPos hit(QPoint point);
    void drag_to(QPoint point);
    void show_pos(TextPos p);
    void to_end();
    void set_top_value(int value);
    int text_x() const;
    QString stamp_of(long long n) const;

    void refresh_matches();
    void match_slice_now();
    void pick_first_match();
    void go_to_match(int index);
    void show_match_count();
    void place_find_bar();

    TextDecoder decoder_;
    Rgb colour_ = 0;
    LineStore store_;
    std::vector<const StoredLine*> completed_;  // of the last append, for lines_completed
    std::unordered_map<long long, Layout> layouts_;  // by line, made when painted
    std::unordered_map<long long, GlyphLine> glyph_lines_;  // by line, made when painted
    AsciiFont ascii_;

    bool following_ = true;
    bool adjusting_ = false;   // the view itself moves the scroll bars
    bool settle_posted_ = false;
    long long top_abs_ = 0;    // absolute number of the top row's line
    long long dirty_from_ = -1;  // first changed line at the tail, -1 none
    bool head_dirty_ = false;    // the first line lost characters
    int widest_ = 0;           // widest line laid out so far, pixels

    int row_height_ = 1;
    int ascent_ = 0;

    TextPos anchor_{0, 0};
    TextPos cursor_{0, 0};
    bool dragging_ = false;

    bool tools_ = false;
    bool timestamps_ = false;
    StampForm stamp_form_ = StampForm::full;
    int stamp_width_ = 0;
    std::function<long long()> clock_;
    FindBar* find_bar_ = nullptr;
    LineSearch search_{store_};
    // The next slice of matching, while lines wait.
    QTimer slice_timer_;
    // Text changes are shown at most every settle_period_ (none: at once).
    std::chrono::milliseconds settle_period_{0};
    QElapsedTimer since_shown_;
    QTimer settle_timer_;
    // A new pattern: its first match from this line on (wrapping round) is
    // selected once it is found.
    bool picking_ = false;
    long long pick_from_ = 0;
    bool followed_before_find_ = true;
    bool left_before_find_ = true;
    bool as_needed_ = false;  // the bars show only where the text needs them
};
