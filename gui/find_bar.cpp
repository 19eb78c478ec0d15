/*
 * A search bar that gathers a pattern and two options but does no searching itself. Edits and
 * switches emit pattern_changed, buttons and keys emit previous, next or closed, and a listener
 * can fetch the matcher with pattern() and report back through show_count and show_problem. The
 * free functions turn a pattern into a matcher, put its error into words, and keep integer
 * settings under VIEW, where the bar stores its two options.
 */
#include "gui/find_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <string_view>

#include "conf/vt_conf.h"
#include "gui/translation.h"
#include "gui/view_texts.h"

namespace {

// The text box has room for at least this many characters of a pattern.
constexpr int pattern_room = 12;

// The bar keeps its bottom edge over the view and takes the height its rows
// need at its width (the reason below the fields wraps to the width).
void fit_height(QWidget* bar)
{
    QLayout* rows = bar->layout();
    // Brings the layout up to date first, as a label just shown or hidden changes the height
    // needed.
    rows->activate();
    const int h = rows->hasHeightForWidth() ? rows->totalHeightForWidth(bar->width()) : rows->totalSizeHint().height();
    // Also ends the recursion: setGeometry raises a Resize, which comes back here through
    // eventFilter.
    if (h == bar->height()) return;
    // QRect::bottom() is y + height - 1, hence the + 1 below. A bar at y 270 and 30 high has
    // bottom 299; needing 50 it moves to y 250 and still ends at 299.
    const QRect placed = bar->geometry();
    bar->setGeometry(placed.x(), placed.bottom() + 1 - h, placed.width(), h);
}
}  // namespace

TextMatcher matcher_of(const QString& text, bool regex, bool match_case)
{
    return TextMatcher(text.toStdString(), regex, match_case);
}

QString pattern_problem(const TextMatcher& matcher)
{
    if (matcher.error().empty()) return {};
    return shown(Message(text_pattern_problem, matcher.error()));
}

bool view_setting(const char* key)
{
    return view_setting_value(key) != 0;
}

void store_view_setting(const char* key, bool on)
{
    store_view_value(key, on ? 1 : 0);
}

// Yields 0 both for a stored 0 and for a failed read, so a caller cannot tell them apart;
// view_setting thus takes a failed read as off.
int view_setting_value(const char* key)
{
    int value = 0;
    return vt_conf_get_key_4int(key_file_name, "VIEW", key, &value) == 0 ? value : 0;
}

void store_view_value(const char* key, int value)
{
    vt_conf_set_key_4int(key_file_name, "VIEW", key, value);
}

FindBar::FindBar(QWidget* parent)
    : QFrame(parent), text_(new QLineEdit(this)), match_case_(new QCheckBox(shown(text_match_case), this)),
      regex_(new QCheckBox(shown(text_regex), this)), count_(new QLabel(this)),
      problem_(new QLabel(this))
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* previous_button = new QToolButton(this);
    previous_button->setArrowType(Qt::UpArrow);
    previous_button->setToolTip(shown(text_previous));
    auto* next_button = new QToolButton(this);
    next_button->setArrowType(Qt::DownArrow);
    next_button->setToolTip(shown(text_next));
    auto* close_button = new QToolButton(this);
    close_button->setText(QStringLiteral("×"));
    close_button->setToolTip(shown(text_close_bar));
    text_->setPlaceholderText(shown(text_find));
    // Room for the whole placeholder or for pattern_room average characters, whichever is wider:
    // at 7 pixels a character the latter adds 12 * 7 = 84 pixels to the edit's minimum.
    text_->setMinimumWidth(text_->minimumSizeHint().width() +
                           std::max(text_->fontMetrics().horizontalAdvance(text_->placeholderText()),
                                    text_->fontMetrics().averageCharWidth() * pattern_room));
    text_->installEventFilter(this);
    installEventFilter(this);
    // Restored before the signals are connected below, so loading neither writes the settings back
    // nor emits pattern_changed.
    match_case_->setChecked(view_setting("find_case"));
    regex_->setChecked(view_setting("find_regex"));
    count_->setTextFormat(Qt::PlainText);
    problem_->setTextFormat(Qt::PlainText);
    QPalette warning = problem_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
    problem_->setPalette(warning);
    problem_->setWordWrap(true);
    problem_->hide();

    // The fields on one row, the reason a pattern fails whole below them.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    column->addWidget(problem_);
    row->addWidget(text_, 1);
    row->addWidget(count_);
    row->addWidget(previous_button);
    row->addWidget(next_button);
    row->addWidget(match_case_);
    row->addWidget(regex_);
    row->addWidget(close_button);

    connect(text_, &QLineEdit::textChanged, this, &FindBar::pattern_changed);
    connect(match_case_, &QCheckBox::toggled, this, [this](bool on) {
        store_view_setting("find_case", on);
        emit pattern_changed();
    });
    connect(regex_, &QCheckBox::toggled, this, [this](bool on) {
        store_view_setting("find_regex", on);
        emit pattern_changed();
    });
    connect(previous_button, &QToolButton::clicked, this, &FindBar::previous);
    connect(next_button, &QToolButton::clicked, this, &FindBar::next);
    connect(close_button, &QToolButton::clicked, this, &FindBar::closed);
}

TextMatcher FindBar::pattern() const
{
    return matcher_of(text_->text(), regex_->isChecked(), match_case_->isChecked());
}

void FindBar::show_count(int current, int total, bool more_to_come)
{
    // A current of 3 and a total of 17 give "3 / 17…" while more may come, and "3 / 17" once the
    // total is final.
    count_->setText(QStringLiteral("%1 / %2%3").arg(current).arg(total).arg(more_to_come ? QStringLiteral("…") : QString()));
}

void FindBar::show_problem(const TextMatcher& matcher)
{
    const QString problem = pattern_problem(matcher);
    problem_->setText(problem);
    problem_->setToolTip(problem);
    problem_->setVisible(!problem.isEmpty());
    fit_height(this);
}

void FindBar::focus_text()
{
    text_->setFocus();
    // Selected so that typing replaces the old pattern.
    text_->selectAll();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Resize) {
        // A new width can wrap the reason differently; returning false lets the frame still get
        // its resize.
        fit_height(this);
        return false;
    }
    if (watched != text_ || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // With nothing selected in the box, copy is passed on as copy_match; with a selection the key
    // reaches the default case and the edit copies its own text.
    if (key->matches(QKeySequence::Copy) && !text_->hasSelectedText()) {
        emit copy_match();
        return true;
    }
    // Returning true ends the key here, so neither the edit nor a parent acts on it as well.
    switch (key->key()) {
    case Qt::Key_Escape: emit closed(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (key->modifiers() & Qt::ShiftModifier) emit previous();
        else emit next();
        return true;
    default: return false;
    }
}
