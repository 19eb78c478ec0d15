// Every edit and label shows a line of text whole at its described size:
// descenders, underscores and CJK characters keep their bottom rows. Each
// field is rendered with a probe text and without, and the rows where the
// two differ are its ink; the same control made tall enough for anything
// gives the ink of the whole line. The find bar and the filter window show
// every field's text whole, side by side. The same checks run in Chinese
// (app_gui_test) and in English (gui_text_fit_en_test).
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <set>

#include "core/control_ids.h"
#include "core/control_table.h"
#include "gui/filter_window.h"
#include "gui/find_bar.h"
#include "gui/log_view.h"
#include "gui_fixture.h"

namespace {
using TextFitTest = GuiTest;

struct InkRows {
    int top = -1, bottom = -1;
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
};

InkRows ink_rows(const QImage& with, const QImage& without)
{
    InkRows ink;
    for (int y = 0; y < std::min(with.height(), without.height()); ++y)
        for (int x = 0; x < std::min(with.width(), without.width()); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                if (ink.top < 0) ink.top = y;
                ink.bottom = y;
                break;
            }
    return ink;
}

// The probe's ink in control id as it stands and, for reference, in the
// same control made four times taller.
class Probe {
public:
    Probe(MainDialog& dialog, int id) : dialog_(dialog), id_(id), w_(dialog.control(id)) {}

    InkRows in_place(const std::string& text) { return ink(text); }
    InkRows whole(const std::string& text)
    {
        const QRect placed = w_->geometry();
        w_->setGeometry(placed.x(), placed.y(), placed.width(), placed.height() * 4);
        InkRows rows = ink(text);
        w_->setGeometry(placed);
        return rows;
    }

private:
    QImage picture(const std::string& text)
    {
        dialog_.set_text(id_, text);
        // A one-line rich edit scrolls a line taller than itself: look at
        // its start, as the user does before typing.
        if (auto* rich = qobject_cast<QPlainTextEdit*>(w_)) rich->moveCursor(QTextCursor::Start);
        QApplication::processEvents();
        return w_->grab().toImage();
    }
    InkRows ink(const std::string& text) { return ink_rows(picture(text), picture("")); }

    MainDialog& dialog_;
    int id_;
    QWidget* w_;
};

bool shows_a_line_of_text(ControlKind kind)
{
    switch (kind) {
    case ControlKind::label:
    case ControlKind::edit:
    case ControlKind::edit_digits:
    case ControlKind::edit_read_only:
    case ControlKind::command_line: return true;
    default: return false;
    }
}

TEST_F(TextFitTest, EveryEditAndLabelShowsItsLineWhole)
{
    dialog.command(idc::ext_panel);
    dialog.command(idc::net_panel);
    // No caret in the pictures: the focus is on a button.
    dialog.control(idc::help)->setFocus();
    // Underscores and descenders first, so that they show in the narrowest field.
    const std::string probe = "__vantor__:gjpqy(选择串口)";
    std::set<int> checked;
    for (const ControlRow& c : main_dialog_controls()) {
        if (!shows_a_line_of_text(c.kind)) continue;
        SCOPED_TRACE("control " + std::to_string(c.id));
        Probe p(dialog, c.id);
        const InkRows whole = p.whole(probe), placed = p.in_place(probe);
        ASSERT_GT(whole.height(), 0);
        EXPECT_EQ(placed.height(), whole.height()) << "rows " << placed.top << " to " << placed.bottom << " of "
                                                   << dialog.control(c.id)->height();
        checked.insert(c.id);
    }
    // The lowest of each kind among them.
    constexpr int interval_unit = 40125;  // "(毫秒)"
    for (int id : {0, idc::status, idc::command_line, idc::wifi_mode, idc::auto_port, idc::net_interval, interval_unit,
                   idc::net_rx_count, idc::net_status})
        EXPECT_TRUE(checked.count(id)) << id;
}

// The width a field needs for its text: a text box for its placeholder (what
// it asks for), a label, button or number box for its size hint; 0 for a
// widget that shows no text of its own.
int needed_width(QWidget* w)
{
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        const QMargins margins = edit->textMargins();
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        // QLineEdit keeps two pixels of its own on each side of the text.
        return edit->fontMetrics().horizontalAdvance(edit->placeholderText()) + 2 * (frame + 2) + margins.left() +
               margins.right();
    }
    if (auto* label = qobject_cast<QLabel*>(w)) return label->wordWrap() ? 0 : label->sizeHint().width();
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w)) return w->sizeHint().width();
    return 0;
}

// Each visible field of window (its own children) has the width its text
// needs, a wrapped label the height for its lines, and no two fields share
// a pixel: a click meant for one lands on it.
void expect_fields_whole(QWidget* window)
{
    QApplication::processEvents();
    std::vector<QWidget*> fields;
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) continue;
        const std::string name = w->metaObject()->className();
        SCOPED_TRACE(name + " " + w->objectName().toStdString());
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
        EXPECT_GE(w->width(), needed_width(w));
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            EXPECT_FALSE(edit->placeholderText().isEmpty());
        }
        fields.push_back(w);
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = i + 1; j < fields.size(); ++j)
            EXPECT_FALSE(fields[i]->geometry().intersects(fields[j]->geometry()))
                << fields[i]->metaObject()->className() << " and " << fields[j]->metaObject()->className();
    EXPECT_GE(fields.size(), 5u);
}

TEST_F(TextFitTest, FindBarShowsEveryFieldWhole)
{
    auto* view = qobject_cast<LogView*>(dialog.control(idc::log_view));
    ASSERT_NE(view, nullptr);
    view->open_find();
    FindBar* bar = view->find_bar();
    SCOPED_TRACE("count shown");
    bar->show_count(12345, 67890, true);
    expect_fields_whole(bar);
    {
        SCOPED_TRACE("with the reason a pattern does not compile");
        bar->show_problem(TextMatcher("(?=look", true, false));
        expect_fields_whole(bar);
        EXPECT_LE(bar->geometry().bottom(), view->viewport()->geometry().bottom()) << "the bar stays inside the view";
        bar->show_problem(TextMatcher("plain", false, false));
        expect_fields_whole(bar);
    }
    view->close_find();
}

TEST_F(TextFitTest, FilterWindowShowsEveryFieldWhole)
{
    auto* view = qobject_cast<LogView*>(dialog.control(idc::log_view));
    ASSERT_NE(view, nullptr);
    FilterWindow* filter = view->open_filter();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(filter));
    expect_fields_whole(filter);
    {
        SCOPED_TRACE("with the reason a pattern does not compile");
        filter->set_pattern("(?=look", true);
        expect_fields_whole(filter);
    }
    filter->close();
}
}  // namespace
