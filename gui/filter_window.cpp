#include "gui/filter_window.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/find_bar.h"
#include "gui/translation.h"
#include "gui/view_texts.h"

namespace {
constexpr int default_limit = 1024 * 1024;  // characters
constexpr int smallest_limit = 1024;
constexpr int largest_limit = 4 * 1024 * 1024;
constexpr int default_width = 560, default_height = 300;
// The pattern box has room for at least this many characters of a pattern.
constexpr int pattern_room = 16;
// A stream of matches repaints the window twice a second, a third as often
// as the console: the console is what is watched, and every repaint of a
// second window costs as much as the console's own. The first match after a
// quiet spell shows at once.
constexpr std::chrono::milliseconds settle_period{500};
}  // namespace

FilterWindow::FilterWindow(LogView* source)
    : QWidget(source, Qt::Window), text_(new QLineEdit(this)), regex_(new QCheckBox(shown(text_regex), this)),
      limit_(new QSpinBox(this)), problem_(new QLabel(this)), view_(new LogView(LogView::Bars::as_needed, this)),
      source_(source)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(shown(text_filter_title));
    view_->setFont(source->font());
    view_->setPalette(source->palette());
    view_->set_settle_period(settle_period);
    text_->setPlaceholderText(shown(text_filter_text));
    text_->setMinimumWidth(text_->minimumSizeHint().width() +
                           std::max(text_->fontMetrics().horizontalAdvance(text_->placeholderText()),
                                    text_->fontMetrics().averageCharWidth() * pattern_room));
    limit_->setRange(smallest_limit, largest_limit);
    limit_->setSingleStep(smallest_limit);
    limit_->setValue(default_limit);
    auto* copy = new QPushButton(shown(text_copy), this);
    auto* clear = new QPushButton(shown(text_clear), this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(text_, 1);
    controls->addWidget(regex_);
    controls->addWidget(new QLabel(shown(text_characters_kept), this));
    controls->addWidget(limit_);
    controls->addWidget(copy);
    controls->addWidget(clear);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    QPalette warning = problem_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
    problem_->setPalette(warning);
    problem_->hide();
    auto* column = new QVBoxLayout(this);
    column->addLayout(controls);
    column->addWidget(problem_);
    column->addWidget(view_, 1);
    // As wide as the fields need in the language shown.
    resize(std::max(default_width, sizeHint().width()), default_height);

    connect(text_, &QLineEdit::textChanged, this, &FilterWindow::update_pattern);
    connect(regex_, &QCheckBox::toggled, this, &FilterWindow::update_pattern);
    connect(limit_, &QSpinBox::valueChanged, this, [this](int limit) { view_->trim_head(limit, 0); });
    // Copies the selection, or all the window shows when nothing is selected.
    connect(copy, &QPushButton::clicked, this, [this] {
        if (view_->selected_text().isEmpty()) view_->select_all();
        view_->copy();
    });
    connect(clear, &QPushButton::clicked, this, [this] { view_->delete_head(-1); });
    connect(source, &LogView::lines_completed, this, &FilterWindow::take_lines);
    // The stamps as the console shows them.
    view_->set_stamp_form(source->stamp_form());
    view_->set_timestamps(source->timestamps());
    connect(source, &LogView::timestamps_switched, view_, &LogView::set_timestamps);
    connect(source, &LogView::stamp_form_switched, view_, &LogView::set_stamp_form);
    auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close_key, &QShortcut::activated, this, &QWidget::close);
    slice_timer_.setSingleShot(true);
    connect(&slice_timer_, &QTimer::timeout, this, &FilterWindow::match_slice);
}

void FilterWindow::set_pattern(const QString& text, bool regex)
{
    regex_->setChecked(regex);
    text_->setText(text);
}

void FilterWindow::set_limit(int characters)
{
    limit_->setValue(characters);
}

// A new pattern goes over every line the console keeps, then follows it:
// what the window showed for the old pattern goes.
void FilterWindow::update_pattern()
{
    filter_.set_matcher(matcher_of(text_->text(), regex_->isChecked(), false));
    const QString problem = pattern_problem(filter_.matcher());
    problem_->setText(problem);
    problem_->setVisible(!problem.isEmpty());
    filter_.forget_waiting();
    view_->delete_head(-1);
    source_->for_each_complete_line([this](const StoredLine& line) { filter_.take(line); });
    if (filter_.pending() && !slice_timer_.isActive()) slice_timer_.start(0);
}

void FilterWindow::take_lines(const std::vector<const StoredLine*>& lines)
{
    // Matched where they are while this slice lasts and nothing waits; the
    // rest wait for the slices that follow.
    const auto deadline = LineFilter::Clock::now() + LogView::match_slice;
    bool shown = false;
    for (const StoredLine* l : lines) filter_.offer(*l, deadline, [&](const LineFilter::Matched& m) { show_match(m, shown); });
    if (shown) view_->trim_head(limit_->value(), 0);
    if (filter_.pending() && !slice_timer_.isActive()) slice_timer_.start(0);
}

void FilterWindow::show_match(const LineFilter::Matched& line, bool& shown)
{
    view_->append_line(line.text, line.runs, line.arrival);
    shown = true;
}

// One slice of matching; the next one follows in a later turn of the event
// loop, after the input that has come in meanwhile.
void FilterWindow::match_slice()
{
    bool shown = false;
    const bool more = filter_.run(LineFilter::Clock::now() + LogView::match_slice,
                                  [&](const LineFilter::Matched& l) { show_match(l, shown); });
    if (shown) view_->trim_head(limit_->value(), 0);
    if (more) slice_timer_.start(0);
}
