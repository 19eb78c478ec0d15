// The window operations of the main dialog. Every one runs on the UI thread,
// in the order of the calls: from a worker, an operation that returns nothing
// is queued and the worker goes on; one that returns a value, and a message
// box, waits until it has run. A call on the UI thread first applies what
// workers queued before it.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/control_table.h"
#include "gui/chunk_batch.h"
#include "gui/log_view.h"
#include "gui/main_dialog.h"
#include "gui/rich_edit.h"
#include "gui/translation.h"
#include "core/utf8.h"

namespace {
// A value the module reports into the extension panel shows its beginning
// (a long link state or channel list would show only its end); the command
// line keeps the cursor at the end of a recalled command, to type on.
void show_line_text(QLineEdit& edit, const QString& text, bool from_start)
{
    edit.setText(text);
    if (from_start) edit.setCursorPosition(0);
}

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

// Runs f on the control if it is one of the text views (the log views and
// the editable rich edits share these operations); false if it is not.
template <typename F>
bool with_text_view(QWidget* w, F&& f)
{
    if (auto* v = as<LogView>(w)) f(*v);
    else if (auto* r = as<RichEdit>(w)) f(*r);
    else return false;
    return true;
}
}  // namespace

void MainDialog::set_text_as_shown(int id, QString text, std::size_t bytes)
{
    later([this, id, q = std::move(text)] {
        QWidget* w = control(id);
        if (with_text_view(w, [&](auto& v) { v.replace_text(q); })) return;
        if (auto* l = as<QLabel>(w)) l->setText(q);
        else if (auto* e = as<QLineEdit>(w)) show_line_text(*e, q, in_extension_panel(id));
        else if (auto* g = as<QGroupBox>(w)) g->setTitle(q);
        else if (auto* b = as<QAbstractButton>(w)) b->setText(q);
    }, bytes);
}

void MainDialog::set_text(int id, std::string_view text)
{
    set_text_as_shown(id, from_utf8(text), text.size());
}

void MainDialog::set_text(int id, const Message& message)
{
    const std::string text = ::render(message, shown_language());
    set_text_as_shown(id, from_utf8(text), text.size());
}

std::string MainDialog::text(int id)
{
    return on_ui([&]() -> std::string {
        QWidget* w = control(id);
        std::string s;
        if (with_text_view(w, [&](auto& v) { s = to_utf8(v.plain_text()); })) return s;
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
    // The text views are measured without copying their text.
    int length = -1;
    on_ui([&] { with_text_view(control(id), [&](auto& v) { length = v.length(); }); });
    return length >= 0 ? length : utf8_length(text(id));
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
    later([this, id, checked] {
        if (auto* box = as<QCheckBox>(control(id))) box->setChecked(checked != 0);
    });
}

void MainDialog::enable(int id, bool on)
{
    later([this, id, on] {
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
    later([this, id, colour] { with_text_view(control(id), [&](auto& v) { v.set_append_colour(colour); }); });
}

void MainDialog::append(int id, std::string_view bytes, std::optional<Rgb> colour)
{
    later([this, id, b = std::string(bytes), colour] {
        with_text_view(control(id), [&](auto& v) {
            if (colour) v.set_append_colour(*colour);
            v.append_bytes(b);
        });
    }, bytes.size());
}

void MainDialog::delete_head(int id, int count)
{
    later([this, id, count] { with_text_view(control(id), [&](auto& v) { v.delete_head(count); }); });
}

void MainDialog::trim_head(int id, int limit, int count)
{
    later([this, id, limit, count] { with_text_view(control(id), [&](auto& v) { v.trim_head(limit, count); }); });
}

void MainDialog::scroll_to_end(int id)
{
    later([this, id] { with_text_view(control(id), [](auto& v) { v.scroll_to_end(); }); });
}

void MainDialog::append_chunk(int id, const ViewChunk& chunk)
{
    auto apply = [this](const ChunkBatch& batch) {
        with_text_view(control(batch.id()), [&](auto& v) { batch.apply_to(v); });
    };
    if (QThread::currentThread() == thread()) {
        drain_ops();
        ChunkBatch batch(id);
        batch.add(chunk);
        apply(batch);
        return;
    }
    // The batch queued last takes the chunk while it waits, so that a
    // console read a few hundred times a second costs the queue and the
    // view a few operations a drain. A batch stays small beside the queue's
    // bound: its room comes free as the UI thread takes it out to run, so
    // the memory a flood holds is the bound and one batch.
    constexpr std::size_t batch_bytes = 16 * 1024;
    ops_.post_or_join(
        &joinable_chunks_, chunk.bytes.size(),
        [&] {
            if (joinable_chunks_->id() != id || joinable_chunks_->bytes() >= batch_bytes) return false;
            joinable_chunks_->add(chunk);
            return true;
        },
        [&] {
            auto batch = std::make_shared<ChunkBatch>(id);
            batch->add(chunk);
            joinable_chunks_ = batch.get();
            return OpQueue::Op([apply, batch] { apply(*batch); });
        });
}

void MainDialog::set_selection(int id, int start, int end)
{
    later([this, id, start, end] {
        QWidget* w = control(id);
        if (with_text_view(w, [&](auto& v) { v.select_range(start, end); })) return;
        if (auto* e = as<QLineEdit>(w)) {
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
        bool set = false;
        with_text_view(control(id), [&](auto& v) { set = v.set_code_page(page); });
        return set;
    });
}

void MainDialog::port_list_reset(int id)
{
    later([this, id] {
        if (auto* c = as<QComboBox>(control(id))) c->clear();
    });
}

void MainDialog::port_list_add(int id, std::string_view entry, std::string_view tool_tip)
{
    later([this, id, entry = std::string(entry), tool_tip = std::string(tool_tip)] {
        auto* c = as<QComboBox>(control(id));
        if (!c) return;
        // Sorted by text: after every entry that is not greater.
        const QByteArray key(entry.data(), static_cast<qsizetype>(entry.size()));
        int pos = 0;
        while (pos < c->count() && c->itemText(pos).toUtf8() <= key) ++pos;
        c->insertItem(pos, from_utf8(entry));
        c->setItemData(pos, from_utf8(tool_tip), Qt::ToolTipRole);
        if (pos == c->currentIndex()) c->setToolTip(from_utf8(tool_tip));
    }, entry.size() + tool_tip.size());
}

void MainDialog::port_list_select_first(int id)
{
    later([this, id] {
        auto* c = as<QComboBox>(control(id));
        if (!c) return;
        c->setCurrentIndex(c->count() > 0 ? 0 : -1);
        c->setToolTip(c->itemData(c->currentIndex(), Qt::ToolTipRole).toString());
    });
}

void MainDialog::show_message_box(const QString& text)
{
    on_ui([&] {
        QMessageBox box(QMessageBox::Information, from_utf8(::render(box_caption, shown_language())), text,
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

bool MainDialog::ask(const QString& text)
{
    bool yes = false;
    on_ui([&] {
        QMessageBox box(QMessageBox::Question, from_utf8(::render(question_caption, shown_language())), text,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        box.setTextFormat(Qt::PlainText);
        yes = box.exec() == QMessageBox::Yes;
    });
    return yes;
}

void MainDialog::message_box(std::string_view text)
{
    show_message_box(from_utf8(text));
}

void MainDialog::message_box(const Message& message)
{
    show_message_box(from_utf8(::render(message, shown_language())));
}

bool MainDialog::question(std::string_view text)
{
    return ask(from_utf8(text));
}

bool MainDialog::question(const Message& message)
{
    return ask(from_utf8(::render(message, shown_language())));
}

void MainDialog::set_focus(int id)
{
    later([this, id] {
        if (QWidget* w = control(id)) w->setFocus();
    });
}
