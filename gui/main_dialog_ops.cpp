// The window operations of the main dialog. Every one runs on the UI
// thread; a worker thread's call waits there until it is done.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include "gui/main_dialog.h"
#include "gui/rich_edit.h"
#include "gui/translation.h"
#include "core/utf8.h"

namespace {
QString from_utf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string to_utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

template <typename T>
T* as(QWidget* w)
{
    return qobject_cast<T*>(w);
}
}  // namespace

void MainDialog::set_text(int id, std::string_view text)
{
    on_ui([&] {
        QWidget* w = control(id);
        const QString t = shown_text(text);
        if (auto* r = as<RichEdit>(w)) r->replace_text(t);
        else if (auto* l = as<QLabel>(w)) l->setText(t);
        else if (auto* e = as<QLineEdit>(w)) e->setText(t);
        else if (auto* g = as<QGroupBox>(w)) g->setTitle(t);
        else if (auto* b = as<QAbstractButton>(w)) b->setText(t);
    });
}

std::string MainDialog::text(int id)
{
    return on_ui([&]() -> std::string {
        QWidget* w = control(id);
        if (auto* r = as<RichEdit>(w)) return to_utf8(r->plain_text());
        if (auto* l = as<QLabel>(w)) return to_utf8(l->text());
        if (auto* e = as<QLineEdit>(w)) return to_utf8(e->text());
        if (auto* c = as<QComboBox>(w)) return to_utf8(c->currentText());
        if (auto* g = as<QGroupBox>(w)) return to_utf8(g->title());
        if (auto* b = as<QAbstractButton>(w)) return to_utf8(b->text());
        return {};
    });
}

int MainDialog::text_length(int id)
{
    // The log views are measured without copying their text: appends
    // compare the length with the view limit on every chunk.
    int rich = on_ui([&] {
        auto* r = as<RichEdit>(control(id));
        return r ? r->length() : -1;
    });
    return rich >= 0 ? rich : utf8_length(text(id));
}

int MainDialog::check_state(int id)
{
    return on_ui([&] {
        auto* box = as<QCheckBox>(control(id));
        return box && box->isChecked() ? BST_CHECKED : 0;
    });
}

void MainDialog::set_check(int id, int checked)
{
    on_ui([&] {
        if (auto* box = as<QCheckBox>(control(id))) box->setChecked(checked != 0);
    });
}

void MainDialog::enable(int id, bool on)
{
    on_ui([&] {
        if (QWidget* w = control(id)) w->setEnabled(on);
    });
}

bool MainDialog::is_enabled(int id)
{
    return on_ui([&] {
        QWidget* w = control(id);
        return w && w->isEnabledTo(this);
    });
}

void MainDialog::set_append_color(int id, Rgb colour)
{
    on_ui([&] {
        if (auto* r = as<RichEdit>(control(id))) r->set_append_colour(colour);
    });
}

void MainDialog::append(int id, std::string_view bytes, std::optional<Rgb> colour)
{
    on_ui([&] {
        auto* r = as<RichEdit>(control(id));
        if (!r) return;
        if (colour) r->set_append_colour(*colour);
        r->append_bytes(bytes);
    });
}

void MainDialog::delete_head(int id, int count)
{
    on_ui([&] {
        if (auto* r = as<RichEdit>(control(id))) r->delete_head(count);
    });
}

void MainDialog::scroll_to_end(int id)
{
    on_ui([&] {
        if (auto* r = as<RichEdit>(control(id))) r->scroll_to_end();
    });
}

void MainDialog::set_selection(int id, int start, int end)
{
    on_ui([&] {
        QWidget* w = control(id);
        if (auto* r = as<RichEdit>(w)) {
            r->select_range(start, end);
        } else if (auto* e = as<QLineEdit>(w)) {
            const int last = static_cast<int>(e->text().size());
            const int from = start < 0 ? last : std::min(start, last);
            const int to = end < 0 ? last : std::min(end, last);
            e->setSelection(from, to - from);
        }
    });
}

bool MainDialog::set_code_page(int id, CodePage page)
{
    return on_ui([&] {
        auto* r = as<RichEdit>(control(id));
        return r && r->set_code_page(page);
    });
}

void MainDialog::port_list_reset(int id)
{
    on_ui([&] {
        if (auto* c = as<QComboBox>(control(id))) c->clear();
    });
}

void MainDialog::port_list_add(int id, std::string_view entry, std::string_view tool_tip)
{
    on_ui([&] {
        auto* c = as<QComboBox>(control(id));
        if (!c) return;
        // Sorted by text: after every entry that is not greater.
        const QByteArray key(entry.data(), static_cast<qsizetype>(entry.size()));
        int pos = 0;
        while (pos < c->count() && c->itemText(pos).toUtf8() <= key) ++pos;
        c->insertItem(pos, from_utf8(entry));
        c->setItemData(pos, from_utf8(tool_tip), Qt::ToolTipRole);
        if (pos == c->currentIndex()) c->setToolTip(from_utf8(tool_tip));
    });
}

void MainDialog::port_list_select_first(int id)
{
    on_ui([&] {
        auto* c = as<QComboBox>(control(id));
        if (!c) return;
        c->setCurrentIndex(c->count() > 0 ? 0 : -1);
        c->setToolTip(c->itemData(c->currentIndex(), Qt::ToolTipRole).toString());
    });
}

void MainDialog::message_box(std::string_view text)
{
    on_ui([&] {
        QMessageBox box(QMessageBox::Information, shown_text("错误"), shown_text(text), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

void MainDialog::set_focus(int id)
{
    on_ui([&] {
        if (QWidget* w = control(id)) w->setFocus();
    });
}
