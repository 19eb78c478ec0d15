#include "gui/filter_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/translation.h"

namespace {
constexpr int default_limit = 1024 * 1024;  // characters
constexpr int smallest_limit = 1024;
constexpr int largest_limit = 4 * 1024 * 1024;
}  // namespace

FilterWindow::FilterWindow(LogView* source)
    : QWidget(source, Qt::Window), text_(new QLineEdit(this)), regex_(new QCheckBox(shown_text("正则表达式"), this)),
      limit_(new QSpinBox(this)), view_(new LogView(LogView::Bars::as_needed, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(shown_text("过滤"));
    view_->setFont(source->font());
    view_->setPalette(source->palette());
    text_->setPlaceholderText(shown_text("过滤文本"));
    limit_->setRange(smallest_limit, largest_limit);
    limit_->setSingleStep(smallest_limit);
    limit_->setValue(default_limit);
    auto* copy = new QPushButton(shown_text("复制"), this);
    auto* clear = new QPushButton(shown_text("清空"), this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(text_, 1);
    controls->addWidget(regex_);
    controls->addWidget(new QLabel(shown_text("字符上限"), this));
    controls->addWidget(limit_);
    controls->addWidget(copy);
    controls->addWidget(clear);
    auto* column = new QVBoxLayout(this);
    column->addLayout(controls);
    column->addWidget(view_, 1);
    resize(560, 300);

    connect(text_, &QLineEdit::textChanged, this, &FilterWindow::update_pattern);
    connect(regex_, &QCheckBox::toggled, this, &FilterWindow::update_pattern);
    connect(limit_, &QSpinBox::valueChanged, this, [this](int limit) { view_->trim_head(limit, 0); });
    // Copies the selection, or all the window shows when nothing is selected.
    connect(copy, &QPushButton::clicked, this, [this] {
        if (view_->selected_text().isEmpty()) view_->select_all();
        view_->copy();
    });
    connect(clear, &QPushButton::clicked, this, [this] { view_->delete_head(-1); });
    connect(source, &LogView::line_completed, this, &FilterWindow::take_line);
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

void FilterWindow::update_pattern()
{
    pattern_ = TextPattern(text_->text(), regex_->isChecked(), false);
}

void FilterWindow::take_line(const QString& text, const std::vector<LogView::ColourRun>& runs)
{
    if (!pattern_.matches(text)) return;
    view_->append_line(text, runs);
    view_->trim_head(limit_->value(), 0);
}
