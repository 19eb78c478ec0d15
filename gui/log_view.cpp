#include "gui/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QMetaMethod>
#include <QGlyphRun>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

#include "gui/filter_window.h"
#include "gui/translation.h"
#include "gui/view_texts.h"

namespace {
// Layouts of lines far from the screen are dropped beyond this many.
constexpr std::size_t max_layouts = 1024;
constexpr qreal tab_stop = 80;  // pixels, as the rich edit had

QColor to_qcolor(Rgb c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

long long system_micros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The log file's stamp: "<YYYY.MM.DD hh:mm:ss.uuuuuu> " in local time.
QString format_stamp(long long micros)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return QLatin1Char('<') + t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.")) +
           QStringLiteral("%1> ").arg(micros % 1000000, 6, 10, QLatin1Char('0'));
}

QString clock_stamp(long long micros)
{
    return QDateTime::fromMSecsSinceEpoch(micros / 1000).toString(QStringLiteral("hh:mm:ss.zzz "));
}

// Milliseconds since the line before; past a day's worth of seconds, hours.
QString delta_stamp(long long micros)
{
    const long long ms = std::max(0LL, micros) / 1000;
    constexpr long long widest = 100000LL * 1000;
    if (ms >= widest) return QStringLiteral("+%1h ").arg(ms / 3600000);
    return QStringLiteral("+%1.%2 ").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// The widest stamp of each form, for the room in front of the lines.
QString widest_stamp(LogView::StampForm form)
{
    switch (form) {
    case LogView::StampForm::full: return format_stamp(0);
    case LogView::StampForm::clock: return QStringLiteral("00:00:00.000 ");
    case LogView::StampForm::delta: return QStringLiteral("+99999.999 ");
    }
    return format_stamp(0);
}

// Between the text's colour and the background's, whatever the palette: a
// palette's disabled text colour is the text colour on some desktops.
QColor dimmed(const QColor& text, const QColor& base)
{
    constexpr double text_share = 0.45;
    auto mix = [](int t, int b) { return static_cast<int>(std::lround(text_share * t + (1 - text_share) * b)); };
    return QColor(mix(text.red(), base.red()), mix(text.green(), base.green()), mix(text.blue(), base.blue()));
}

QString to_qstring(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool is_word(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The look of the views' scroll bars: flat bevels as the rich edit had. The
// desktop's default style fills them with gradients, which Qt paints with
// the help of its thread pool: every repaint of a bar woke a dozen threads.
QStyle* flat_style()
{
    static QStyle* const style = [] {
        QStyle* s = QStyleFactory::create(QStringLiteral("Windows"));
        if (s) s->setParent(qApp);
        return s;
    }();
    return style ? style : QApplication::style();
}

// A scroll bar that repaints only when what it shows changes. While text
// streams in, the head trim and the new lines move its range by a line or
// two in every batch, enough to move the thumb by a pixel each time, and a
// repaint of the bar costs more than the rows of text it follows: a change
// the view makes itself (batched) repaints it at most every repaint_period.
// Its range and value are always current; only its pixels may lag that
// long. What the user does to it shows at once.
class ThumbBar : public QScrollBar {
public:
    static constexpr std::chrono::milliseconds repaint_period{250};

    explicit ThumbBar(Qt::Orientation o) : QScrollBar(o)
    {
        setStyle(flat_style());
        later_.setSingleShot(true);
        connect(&later_, &QTimer::timeout, this, [this] {
            since_.restart();
            update();
        });
    }
    void set_batched(bool on) { batched_ = on; }

protected:
    // The bar as the style draws it, but its two pages filled plainly: the
    // style fills them with a dotted pattern, which the painter draws
    // through its slow path, and that cost more than the rest of the bar and
    // the rows of text it follows. The plain fill has the pattern's mean
    // colour; a page held down is darker, as the style shows it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QColor page = mean(opt.palette.color(QPalette::Light), opt.palette.color(QPalette::Window));
        const QColor held = mean(opt.palette.color(QPalette::Shadow), opt.palette.color(QPalette::Window));
        for (QStyle::SubControl sc : {QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarAddPage})
            p.fillRect(style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, this), pressed_ == sc ? held : page);
        opt.subControls = QStyle::SC_All & ~(QStyle::SC_ScrollBarSubPage | QStyle::SC_ScrollBarAddPage);
        opt.activeSubControls = pressed_;
        if (pressed_ != QStyle::SC_None) opt.state |= QStyle::State_Sunken;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        pressed_ = style()->hitTestComplexControl(QStyle::CC_ScrollBar, &opt, e->position().toPoint(), this);
        QScrollBar::mousePressEvent(e);
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        pressed_ = QStyle::SC_None;
        QScrollBar::mouseReleaseEvent(e);
        update();
    }
    void sliderChange(SliderChange change) override
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
        auto shown = std::make_tuple(thumb, value() == minimum(), value() == maximum());
        if (change != SliderOrientationChange && has_shown_ && shown == shown_) return;
        shown_ = shown;
        has_shown_ = true;
        if (batched_ && since_.isValid() && since_.elapsed() < repaint_period.count()) {
            if (!later_.isActive()) later_.start(static_cast<int>(repaint_period.count() - since_.elapsed()));
            return;
        }
        since_.restart();
        QScrollBar::sliderChange(change);
    }

private:
    static QColor mean(const QColor& a, const QColor& b)
    {
        return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
    }
    QStyle::SubControl pressed_ = QStyle::SC_None;
    std::tuple<QRect, bool, bool> shown_;
    bool has_shown_ = false;
    bool batched_ = false;
    QElapsedTimer since_;
    QTimer later_;
};
}  // namespace

LogView::LogView(Bars bars, QWidget* parent) : QAbstractScrollArea(parent)
{
    setVerticalScrollBar(new ThumbBar(Qt::Vertical));
    setHorizontalScrollBar(new ThumbBar(Qt::Horizontal));
    // The scroll area lays out its bars again on every change of their
    // range, to show or hide them, and so repaints both (and their gradients
    // keep Qt's thread pool busy). Bars that are always shown need that only
    // on a resize, which lays them out anyway; bars shown as needed are
    // shown or hidden by the view itself, when the need changes.
    as_needed_ = bars == Bars::as_needed;
    setVerticalScrollBarPolicy(as_needed_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(as_needed_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    disconnect(verticalScrollBar(), &QScrollBar::rangeChanged, this, nullptr);
    disconnect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, nullptr);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    measure_font();
    settle_timer_.setSingleShot(true);
    connect(&settle_timer_, &QTimer::timeout, this, [this] {
        since_shown_.restart();
        if (settle_posted_) settle();
    });
    slice_timer_.setSingleShot(true);
    // The search follows the store's changes before it matches on.
    connect(&slice_timer_, &QTimer::timeout, this, [this] { settle_posted_ ? settle() : match_slice_now(); });
    // While the find bar is open the view holds still, also at the end.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!adjusting_) following_ = value == verticalScrollBar()->maximum() && !finding();
    });
}

LogView::~LogView() = default;

// ---- text -------------------------------------------------------------

long long LogView::now() const
{
    return clock_ ? clock_() : system_micros();
}

void LogView::append_bytes(std::string_view bytes)
{
    add_text(decoder_.decode(bytes));
}

void LogView::set_append_colour(Rgb colour)
{
    colour_ = colour;
}

void LogView::mark_tail_dirty()
{
    if (dirty_from_ < 0 || dirty_from_ > store_.last()) dirty_from_ = store_.last();
}

void LogView::add_text(std::string_view text)
{
    if (text.empty()) return;
    mark_tail_dirty();
    // The lines completed here follow each other: their numbers are noted,
    // not the lines copied, and those still held once the text is in go out.
    long long first_done = -1, done = 0;
    LineStore::LineDone collect;
    if (isSignalConnected(QMetaMethod::fromSignal(&LogView::lines_completed)))
        collect = [&](const StoredLine&) {
            if (done++ == 0) first_done = store_.last();
        };
    follow_cut(store_.append(text, colour_, now(), collect));
    if (done > 0) {
        completed_.clear();
        for (long long n = std::max(first_done, store_.first()); n < first_done + done; ++n)
            completed_.push_back(&store_.line(n));
        if (!completed_.empty()) emit lines_completed(completed_);
    }
    changed();
}

void LogView::append_line(std::string_view text, const std::vector<ColourRun>& runs, long long arrival)
{
    mark_tail_dirty();
    follow_cut(store_.append_line(text, runs, arrival >= 0 ? arrival : now()));
    changed();
}

// The last line is the one that text still comes into.
void LogView::for_each_complete_line(const std::function<void(const StoredLine&)>& take) const
{
    for (long long n = store_.first(); n < store_.last(); ++n) take(store_.line(n));
}

// Keeps the selection on its text after a head trim.
void LogView::follow_cut(const LineStore::HeadCut& cut)
{
    if (cut.columns > 0) head_dirty_ = true;
    anchor_ = store_.after_cut(anchor_, cut);
    cursor_ = store_.after_cut(cursor_, cut);
}

void LogView::delete_head(int count)
{
    if (count < 0) clear_all();
    else follow_cut(store_.remove_head(count));
    changed();
}

void LogView::trim_head(int limit, int count)
{
    if (store_.length() <= limit) return;
    follow_cut(store_.trim_head(limit, count));
    changed();
}

void LogView::clear_all()
{
    store_.clear();
    layouts_.clear();
    widest_ = 0;
    anchor_ = cursor_ = store_.start();
    following_ = true;
    dirty_from_ = store_.first();
}

QString LogView::plain_text() const
{
    return to_qstring(store_.plain_text());
}

void LogView::replace_text(const QString& text)
{
    clear_all();
    add_text(text.toStdString());
    changed();
}

bool LogView::set_code_page(CodePage page)
{
    if (!decoder_.set_code_page(page)) return false;
    delete_head(-1);
    return true;
}

void LogView::scroll_to_end()
{
    // The end is shown with the next settle, while the view follows.
    changed();
}

// ---- positions and selection ----------------------------------------------

Rgb LogView::colour_at(int position) const
{
    return store_.colour_at(position, colour_);
}

void LogView::select_range(int start, int end)
{
    anchor_ = store_.pos_of(start < 0 ? store_.length() : start);
    cursor_ = store_.pos_of(end < 0 ? store_.length() : end);
    viewport()->update();
}

void LogView::select_all()
{
    anchor_ = store_.start();
    cursor_ = store_.end();
    viewport()->update();
}

QString LogView::selected_text() const
{
    return to_qstring(store_.text(std::min(anchor_, cursor_), std::max(anchor_, cursor_)));
}

void LogView::copy() const
{
    if (anchor_ != cursor_) QGuiApplication::clipboard()->setText(selected_text());
}

TextPos LogView::step(TextPos p, int key, bool whole_document) const
{
    const auto size = [this](long long n) { return store_.line(n).units; };
    switch (key) {
    case Qt::Key_Left: return store_.previous_char(p);
    case Qt::Key_Right: return store_.next_char(p);
    case Qt::Key_Up: return store_.clamp({p.line - 1, p.line > store_.first() ? p.column : 0});
    case Qt::Key_Down: return p.line < store_.last() ? store_.clamp({p.line + 1, p.column}) : TextPos{p.line, size(p.line)};
    case Qt::Key_PageUp: return store_.clamp({p.line - rows_visible(), p.column});
    case Qt::Key_PageDown: return store_.clamp({p.line + rows_visible(), p.column});
    case Qt::Key_Home: return whole_document ? store_.start() : TextPos{p.line, 0};
    case Qt::Key_End: return whole_document ? store_.end() : TextPos{p.line, size(p.line)};
    default: return p;
    }
}

// ---- settling a batch of changes ------------------------------------------

void LogView::changed()
{
    if (settle_posted_) return;
    settle_posted_ = true;
    // A period begins with each change shown.
    const qint64 left = since_shown_.isValid() ? settle_period_.count() - since_shown_.elapsed() : 0;
    if (left > 0) {
        settle_timer_.start(static_cast<int>(left));
        return;
    }
    since_shown_.restart();
    QMetaObject::invokeMethod(this, [this] { settle(); }, Qt::QueuedConnection);
}

void LogView::set_settle_period(std::chrono::milliseconds period)
{
    settle_period_ = period;
}

void LogView::settle()
{
    settle_posted_ = false;
    settle_timer_.stop();
    if (finding()) {
        search_.update(head_dirty_, dirty_from_);
        match_slice_now();
    }
    update_ranges();
    sync_top();
    if (head_dirty_) repaint_rows(store_.first(), store_.first());
    if (dirty_from_ >= 0) repaint_rows(dirty_from_, store_.last());
    head_dirty_ = false;
    dirty_from_ = -1;
}

int LogView::top_line()
{
    if (settle_posted_) settle();
    return static_cast<int>(top_abs_ - store_.first());
}

int LogView::rows_visible() const
{
    return std::max(1, viewport()->height() / row_height_);
}

void LogView::update_ranges()
{
    auto* v = static_cast<ThumbBar*>(verticalScrollBar());
    auto* h = static_cast<ThumbBar*>(horizontalScrollBar());
    adjusting_ = true;
    v->set_batched(true);
    h->set_batched(true);
    const int rows = rows_visible();
    const int top_max = std::max(0, line_count() - rows);
    v->setPageStep(rows);
    v->setRange(0, top_max);
    // Held: the same line stays on top while the head is trimmed.
    v->setValue(following_ ? top_max : static_cast<int>(std::clamp<long long>(top_abs_ - store_.first(), 0, top_max)));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setRange(0, std::max(0, widest_ + stamp_width_ + 2 * margin - viewport()->width()));
    v->set_batched(false);
    h->set_batched(false);
    adjusting_ = false;
    if (as_needed_) show_needed_bars();
}

// Shows a bar where its range needs one, hides it where not; a change of
// the need lays the view out again, which settles it anew.
void LogView::show_needed_bars()
{
    const auto policy = [](QScrollBar* bar) {
        return bar->maximum() > bar->minimum() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    };
    if (verticalScrollBarPolicy() != policy(verticalScrollBar())) setVerticalScrollBarPolicy(policy(verticalScrollBar()));
    if (horizontalScrollBarPolicy() != policy(horizontalScrollBar()))
        setHorizontalScrollBarPolicy(policy(horizontalScrollBar()));
}

// Moves the painted rows by the lines the top moved, so that only the rows
// that come in are painted afresh.
void LogView::sync_top()
{
    const long long target = store_.first() + verticalScrollBar()->value();
    const long long rows = top_abs_ - target;
    top_abs_ = target;
    if (rows == 0) return;
    if (std::llabs(rows) < rows_visible()) viewport()->scroll(0, static_cast<int>(rows) * row_height_);
    else viewport()->update();
}

void LogView::repaint_rows(long long from, long long to)
{
    const long long first = std::max(from, top_abs_);
    const long long last = std::min(to, top_abs_ + rows_visible());
    if (first > last) return;
    const int y = static_cast<int>(first - top_abs_) * row_height_;
    const int h = static_cast<int>(last - first + 1) * row_height_;
    viewport()->update(0, y, viewport()->width(), h);
}

void LogView::scrollContentsBy(int dx, int dy)
{
    if (dx != 0) viewport()->scroll(dx, 0);
    if (dy != 0) sync_top();
}

void LogView::set_top_value(int value)
{
    verticalScrollBar()->setValue(value);
}

void LogView::to_end()
{
    following_ = true;
    settle();
}

void LogView::show_pos(TextPos p)
{
    const int rows = rows_visible();
    if (p.line < top_abs_) set_top_value(static_cast<int>(p.line - store_.first()));
    else if (p.line >= top_abs_ + rows) set_top_value(static_cast<int>(p.line - store_.first()) - rows + 1);
}

// ---- painting --------------------------------------------------------------

void LogView::measure_font()
{
    const QFontMetrics fm(font());
    // A CJK character may come from a fallback font that is taller than the
    // view's own: the rows are as high as the taller of the two.
    QTextLayout probe(QStringLiteral(u"Ag\u4E2D"), font());
    probe.beginLayout();
    QTextLine line = probe.createLine();
    probe.endLayout();
    ascent_ = std::max(fm.ascent(), static_cast<int>(std::ceil(line.ascent())));
    const int descent = std::max(fm.descent(), static_cast<int>(std::ceil(line.descent())));
    row_height_ = std::max({fm.lineSpacing(), ascent_ + descent, 1});
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(std::max(1, fm.averageCharWidth() * 2));
    forget_layouts();
}

void LogView::forget_layouts()
{
    layouts_.clear();
    glyph_lines_.clear();
    widest_ = 0;
    ascii_ = AsciiFont{};
    ascii_.font = QRawFont::fromFont(font());
    if (!ascii_.font.isValid()) return;
    QString printable;
    for (char16_t c = 0x20; c < 0x7F; ++c) printable += QChar(c);
    const QList<quint32> glyphs = ascii_.font.glyphIndexesForString(printable);
    const QList<QPointF> advances = ascii_.font.advancesForGlyphIndexes(glyphs);
    if (glyphs.size() != 95 || advances.size() != 95) return;
    for (int i = 0; i < 95; ++i) {
        ascii_.glyph[i] = glyphs[i];
        ascii_.advance[i] = advances[i].x();
    }
}

bool LogView::ascii_glyphs(std::string_view text, GlyphLine& out) const
{
    out.glyphs.resize(static_cast<qsizetype>(text.size()));
    out.positions.resize(static_cast<qsizetype>(text.size()));
    qreal x = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7F || ascii_.glyph[c - 0x20] == 0) return false;
        out.glyphs[static_cast<qsizetype>(i)] = ascii_.glyph[c - 0x20];
        out.positions[static_cast<qsizetype>(i)] = QPointF(x, 0);
        x += ascii_.advance[c - 0x20];
    }
    out.width = x;
    return true;
}

// Drops the layouts of lines far from the screen (and of lines gone); they
// are made again if those lines come back into view.
void LogView::forget_far_layouts()
{
    const long long rows = rows_visible();
    std::erase_if(layouts_, [&](const auto& entry) {
        const long long n = entry.first;
        return n < store_.first() || n > store_.last() || n < top_abs_ - rows || n > top_abs_ + 2 * rows;
    });
    std::erase_if(glyph_lines_, [&](const auto& entry) {
        const long long n = entry.first;
        return n < store_.first() || n > store_.last() || n < top_abs_ - rows || n > top_abs_ + 2 * rows;
    });
}

const LogView::GlyphLine* LogView::glyphs_of(long long n)
{
    const StoredLine& line = store_.line(n);
    if (auto it = glyph_lines_.find(n); it != glyph_lines_.end() && it->second.revision == line.revision)
        return it->second.glyphs.isEmpty() && !line.text.empty() ? nullptr : &it->second;
    if (glyph_lines_.size() >= max_layouts) forget_far_layouts();
    GlyphLine& g = glyph_lines_[n];
    g.revision = line.revision;
    // Bold text has the glyphs and advances of the bold font: its line is laid out.
    const bool bold = std::ranges::any_of(line.runs, [](const ColourRun& r) { return is_bold(r.colour); });
    if (bold || !ascii_.font.isValid() || !ascii_glyphs(line.text, g)) {
        g.glyphs.clear();
        g.positions.clear();
        return nullptr;
    }
    const int width = static_cast<int>(std::ceil(g.width));
    if (width > widest_) {
        widest_ = width;
        changed();  // the horizontal range follows after this paint
    }
    return &g;
}

// Draws a line's glyphs in its colours, on their backgrounds, the columns [from, to) selected.
void LogView::draw_glyphs(QPainter& p, const StoredLine& line, const GlyphLine& g, QPointF origin, int from, int to,
                          const QBrush& selected_text) const
{
    const int size = static_cast<int>(g.glyphs.size());
    const auto x_of = [&](int column) { return column < size ? g.positions[column].x() : g.width; };
    if (to > from)
        p.fillRect(QRectF(origin.x() + x_of(from), origin.y() - ascent_, x_of(to) - x_of(from), row_height_),
                   palette().brush(QPalette::Highlight));
    QGlyphRun run;
    run.setRawFont(ascii_.font);
    std::size_t r = 0;
    for (int at = 0; at < size;) {
        while (r + 1 < line.runs.size() && line.runs[r + 1].start <= at) ++r;
        int end = r + 1 < line.runs.size() ? line.runs[r + 1].start : size;
        const bool selected = at >= from && at < to;
        if (to > from) end = std::min(end, selected ? to : (at < from ? from : size));
        end = std::clamp(end, at + 1, size);
        const QColor colour = line.runs.empty() ? palette().color(QPalette::Text) : to_qcolor(line.runs[r].colour);
        if (!selected && !line.runs.empty() && has_background(line.runs[r].colour))
            p.fillRect(QRectF(origin.x() + x_of(at), origin.y() - ascent_, x_of(end) - x_of(at), row_height_),
                       to_qcolor(background_of(line.runs[r].colour)));
        p.setPen(selected ? selected_text.color() : colour);
        run.setRawData(g.glyphs.constData() + at, g.positions.constData() + at, end - at);
        p.drawGlyphRun(origin, run);
        at = end;
    }
}

QTextLayout& LogView::layout_of(long long n)
{
    const StoredLine& line = store_.line(n);
    if (auto it = layouts_.find(n); it != layouts_.end() && it->second.revision == line.revision)
        return *it->second.layout;
    if (layouts_.size() >= max_layouts) forget_far_layouts();
    auto layout = std::make_unique<QTextLayout>(to_qstring(line.text), font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(tab_stop);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (std::size_t i = 0; i < line.runs.size(); ++i) {
        const int end = i + 1 < line.runs.size() ? line.runs[i + 1].start : line.units;
        QTextLayout::FormatRange f;
        f.start = line.runs[i].start;
        f.length = end - line.runs[i].start;
        const Rgb colour = line.runs[i].colour;
        f.format.setForeground(to_qcolor(colour));
        if (has_background(colour)) f.format.setBackground(to_qcolor(background_of(colour)));
        if (is_bold(colour)) f.format.setFontWeight(QFont::Bold);
        formats.append(f);
    }
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine l = layout->createLine();
    if (l.isValid()) l.setPosition(QPointF(0, 0));
    layout->endLayout();
    const int width = static_cast<int>(std::ceil(layout->maximumWidth()));
    if (width > widest_) {
        widest_ = width;
        changed();  // the horizontal range follows after this paint
    }
    Layout& slot = layouts_[n];
    slot = {line.revision, std::move(layout)};
    return *slot.layout;
}

void LogView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QRect area = event->rect();
    const QColor base = palette().color(QPalette::Base);
    const QColor stamp_colour = dimmed(palette().color(QPalette::Text), base);
    GlyphLine stamp_glyphs;
    const int x = text_x();
    const TextPos a = std::min(anchor_, cursor_);
    const TextPos b = std::max(anchor_, cursor_);
    const bool selecting = a != b;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    const int first_row = std::max(0, area.top() / row_height_);
    const int last_row = area.bottom() / row_height_;
    for (int row = first_row; row <= last_row; ++row) {
        const int y = row * row_height_;
        p.fillRect(QRect(0, y, viewport()->width(), row_height_), base);
        const long long n = top_abs_ + row;
        // The top follows a trim or a clear only when the view settles: a
        // paint before that finds rows of lines that are gone.
        if (n < store_.first() || n > store_.last()) continue;
        const StoredLine& line = store_.line(n);
        if (timestamps_ && line.arrival >= 0) {
            p.setPen(stamp_colour);
            const QByteArray stamp = stamp_of(n).toLatin1();
            if (ascii_.font.isValid() && ascii_glyphs({stamp.constData(), static_cast<std::size_t>(stamp.size())}, stamp_glyphs)) {
                QGlyphRun run;
                run.setRawFont(ascii_.font);
                run.setRawData(stamp_glyphs.glyphs.constData(), stamp_glyphs.positions.constData(),
                               static_cast<int>(stamp_glyphs.glyphs.size()));
                p.drawGlyphRun(QPointF(x - stamp_width_, y + ascent_), run);
            } else {
                p.drawText(x - stamp_width_, y + ascent_, stamp_of(n));
            }
        }
        if (line.text.empty() && !(selecting && n >= a.line && n < b.line)) continue;
        int from = 0, to = 0;  // the selected columns of this line
        if (selecting && n >= a.line && n <= b.line) {
            from = n == a.line ? a.column : 0;
            to = n == b.line ? b.column : line.units;
        }
        qreal end_x = 0;  // where the line's text ends
        if (const GlyphLine* g = glyphs_of(n)) {
            draw_glyphs(p, line, *g, QPointF(x, y + ascent_), from, to, selected.foreground());
            end_x = g->width;
        } else {
            QTextLayout& layout = layout_of(n);
            QList<QTextLayout::FormatRange> sel;
            if (to > from) sel.append({from, to - from, selected});
            const QTextLine tl = layout.lineAt(0);
            if (tl.isValid()) layout.draw(&p, QPointF(x, y + ascent_ - tl.ascent()), sel);
            end_x = layout.maximumWidth();
        }
        if (selecting && n >= a.line && n < b.line)  // the selected line break
            p.fillRect(QRect(x + static_cast<int>(end_x), y, QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')), row_height_),
                       selected.background());
    }
}

void LogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    place_find_bar();
    settle();
    viewport()->update();
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measure_font();
        if (timestamps_) set_timestamps(true);
        settle();
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

// ---- user input ------------------------------------------------------------

TextPos LogView::hit(QPoint point)
{
    const int row = static_cast<int>(std::floor(static_cast<double>(point.y()) / row_height_));
    const long long n = std::clamp<long long>(top_abs_ + row, store_.first(), store_.last());
    const int x = point.x() - text_x();
    const QTextLine line = layout_of(n).lineAt(0);
    return {n, line.isValid() ? line.xToCursor(x) : 0};
}

void LogView::drag_to(QPoint point)
{
    if (point.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() > viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    cursor_ = hit(point);
    viewport()->update();
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const TextPos p = hit(event->position().toPoint());
    cursor_ = p;
    if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = p;
    dragging_ = true;
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton)) drag_to(event->position().toPoint());
}

void LogView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    dragging_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (anchor_ != cursor_ && clipboard->supportsSelection())
        clipboard->setText(selected_text(), QClipboard::Selection);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const TextPos p = hit(event->position().toPoint());
    const QString text = layout_of(p.line).text();
    int from = p.column;
    int to = p.column;
    while (from > 0 && is_word(text[from - 1])) --from;
    while (to < text.size() && is_word(text[to])) ++to;
    anchor_ = {p.line, from};
    cursor_ = {p.line, to};
    viewport()->update();
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        select_all();
        return;
    }
    if (tools_ && event->matches(QKeySequence::Find)) {
        open_find();
        return;
    }
    if (event->key() == Qt::Key_Escape && finding()) {
        close_find();
        return;
    }
    const int key = event->key();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (shift) {
        switch (key) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
            cursor_ = step(store_.clamp(cursor_), key, ctrl);
            show_pos(cursor_);
            viewport()->update();
            return;
        default: break;
        }
    }
    QScrollBar* v = verticalScrollBar();
    switch (key) {
    case Qt::Key_End: to_end(); return;
    case Qt::Key_Home: v->setValue(0); return;
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); return;
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    default: event->ignore(); return;
    }
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy_action = menu.addAction(shown(text_copy), this, &LogView::copy);
    copy_action->setShortcut(QKeySequence::Copy);
    copy_action->setEnabled(anchor_ != cursor_);
    menu.addSeparator();
    QAction* all = menu.addAction(shown(text_select_all), this, &LogView::select_all);
    all->setShortcut(QKeySequence::SelectAll);
    if (tools_) {
        menu.addSeparator();
        QAction* find = menu.addAction(shown(text_find_menu), this, &LogView::open_find);
        find->setShortcut(QKeySequence::Find);
        menu.addAction(shown(text_filter_menu), this, &LogView::open_filter);
        QAction* stamps = menu.addAction(shown(text_show_stamps));
        stamps->setCheckable(true);
        stamps->setChecked(timestamps_);
        connect(stamps, &QAction::toggled, this, [this](bool on) {
            set_timestamps(on);
            store_view_setting("timestamps", on);
        });
        QMenu* forms = menu.addMenu(shown(text_stamp_form));
        auto* choice = new QActionGroup(forms);
        const std::pair<StampForm, Text> form_names[] = {
            {StampForm::full, text_stamp_full}, {StampForm::clock, text_stamp_clock}, {StampForm::delta, text_stamp_delta}};
        for (const auto& [form, name] : form_names) {
            QAction* a = forms->addAction(shown(name));
            a->setCheckable(true);
            a->setChecked(stamp_form_ == form);
            choice->addAction(a);
            connect(a, &QAction::triggered, this, [this, form = form] {
                set_stamp_form(form);
                store_view_value("stamp_form", static_cast<int>(form));
            });
        }
    }
    menu.exec(event->globalPos());
}

// ---- find, filter and time ---------------------------------------------

void LogView::enable_tools()
{
    tools_ = true;
    const int form = view_setting_value("stamp_form");
    if (form >= 0 && form <= static_cast<int>(StampForm::delta)) stamp_form_ = static_cast<StampForm>(form);
    set_timestamps(view_setting("timestamps"));
}

void LogView::set_timestamps(bool on)
{
    timestamps_ = on;
    stamp_width_ = on ? QFontMetrics(font()).horizontalAdvance(widest_stamp(stamp_form_)) : 0;
    changed();
    viewport()->update();
    emit timestamps_switched(on);
}

void LogView::set_stamp_form(StampForm form)
{
    stamp_form_ = form;
    set_timestamps(timestamps_);
    emit stamp_form_switched(form);
}

int LogView::text_x() const
{
    return margin + stamp_width_ - horizontalScrollBar()->value();
}

QString LogView::stamp_of(long long n) const
{
    const StoredLine& line = store_.line(n);
    if (line.arrival < 0) return {};
    switch (stamp_form_) {
    case StampForm::full: break;
    case StampForm::clock: return clock_stamp(line.arrival);
    case StampForm::delta: {
        const long long before = n > store_.first() ? store_.line(n - 1).arrival : -1;
        return delta_stamp(before < 0 ? 0 : line.arrival - before);
    }
    }
    return format_stamp(line.arrival);
}

QString LogView::shown_line(int index) const
{
    const long long n = store_.first() + index;
    const QString text = to_qstring(store_.line(n).text);
    return timestamps_ ? stamp_of(n) + text : text;
}

FilterWindow* LogView::open_filter()
{
    auto* window = new FilterWindow(this);
    const QString selected = selected_text();
    if (!selected.contains(QLatin1Char('\n'))) window->set_pattern(selected, false);
    window->show();
    return window;
}

void LogView::place_find_bar()
{
    if (!find_bar_) return;
    const QRect port = viewport()->geometry();
    const int h = find_bar_->sizeHint().height();
    find_bar_->setGeometry(port.left(), port.bottom() + 1 - h, port.width(), h);
}

void LogView::open_find()
{
    if (!find_bar_) {
        find_bar_ = new FindBar(this);
        find_bar_->hide();
        connect(find_bar_, &FindBar::pattern_changed, this, &LogView::refresh_matches);
        connect(find_bar_, &FindBar::next, this, &LogView::find_next);
        connect(find_bar_, &FindBar::previous, this, &LogView::find_previous);
        connect(find_bar_, &FindBar::closed, this, &LogView::close_find);
        connect(find_bar_, &FindBar::copy_match, this, &LogView::copy);
    }
    if (!finding()) {
        if (settle_posted_) settle();
        followed_before_find_ = following_;
        left_before_find_ = horizontalScrollBar()->value() == 0;
        following_ = false;
        place_find_bar();
        find_bar_->show();
        refresh_matches();
    }
    find_bar_->focus_text();
}

void LogView::close_find()
{
    if (!finding()) return;
    find_bar_->hide();
    search_.stop();
    slice_timer_.stop();
    picking_ = false;
    following_ = followed_before_find_;
    // A match far to the right moved the view there; lines read from their
    // start again once the find is over, as they did before it.
    if (left_before_find_) horizontalScrollBar()->setValue(0);
    setFocus();
    changed();
}

// A new pattern: all the view holds is matched again, and the first match
// from the top of the view on (wrapping round) is selected once found.
void LogView::refresh_matches()
{
    if (settle_posted_) settle();
    TextMatcher matcher = find_bar_->pattern();
    find_bar_->show_problem(matcher);
    search_.restart(std::move(matcher));
    picking_ = true;
    pick_from_ = top_abs_;
    match_slice_now();
}

// One slice of matching; the next one follows in a later turn of the event
// loop, after the input that has come in meanwhile.
void LogView::match_slice_now()
{
    if (search_.scan(LineSearch::Clock::now() + match_slice)) slice_timer_.start(0);
    if (picking_) pick_first_match();
    show_match_count();
}

void LogView::pick_first_match()
{
    const std::size_t from = search_.first_from(pick_from_);
    if (from < search_.count()) {
        picking_ = false;
        go_to_match(static_cast<int>(from));
    } else if (!search_.pending()) {
        picking_ = false;
        if (search_.count() > 0) {
            go_to_match(0);
        } else {
            anchor_ = cursor_;  // nothing found: nothing for Ctrl+C to copy
            viewport()->update();
        }
    }
}

void LogView::go_to_match(int index)
{
    search_.select(index);
    const LineSearch::Match& m = search_[static_cast<std::size_t>(index)];
    anchor_ = {m.line, m.column};
    cursor_ = {m.line, m.column + m.length};
    show_pos(cursor_);
    const QTextLine line = layout_of(m.line).lineAt(0);
    if (line.isValid()) {
        QScrollBar* h = horizontalScrollBar();
        const int from = static_cast<int>(line.cursorToX(m.column)) + stamp_width_;
        const int to = static_cast<int>(line.cursorToX(m.column + m.length)) + stamp_width_ + 2 * margin;
        if (from < h->value() || to > h->value() + viewport()->width()) h->setValue(std::max(0, to - viewport()->width()));
        if (from < h->value()) h->setValue(from);
    }
    viewport()->update();
    show_match_count();
}

void LogView::find_next()
{
    if (settle_posted_) settle();
    if (search_.count() == 0) return;
    picking_ = false;
    if (search_.selected() < 0) {
        // After a trim took the selected match: the first one still held.
        go_to_match(0);
        return;
    }
    go_to_match((search_.selected() + 1) % static_cast<int>(search_.count()));
}

void LogView::find_previous()
{
    if (settle_posted_) settle();
    if (search_.count() == 0) return;
    picking_ = false;
    const int n = static_cast<int>(search_.count());
    const int current = search_.selected();
    go_to_match(current < 0 ? n - 1 : (current + n - 1) % n);
}

void LogView::show_match_count()
{
    if (find_bar_) find_bar_->show_count(search_.selected() + 1, static_cast<int>(search_.count()), search_.pending());
}
