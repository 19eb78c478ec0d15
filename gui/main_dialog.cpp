#include "gui/main_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/control_behaviours.h"
#include "core/control_ids.h"
#include "core/control_table.h"
#include "gui/field_aids.h"
#include "gui/firmware_drop.h"
#include "gui/fonts.h"
#include "app/dispatch.h"
#include "gui/help_dialog.h"
#include "gui/icon.h"
#include "gui/qt_translations.h"
#include "gui/log_switches.h"
#include "gui/send_options.h"
#include "gui/log_view.h"
#include "gui/rich_edit.h"
#include "gui/translation.h"
#include "serial/port_names.h"
#include "terminal/port_list.h"
#include "terminal/command_line.h"
#include "update/update_check.h"

namespace {
constexpr Text caption{"Quellon串口调试工具 V1.1.1", "Quellon serial tool V1.1.1"};
constexpr Text ready{"就绪!", "Ready!"};
constexpr Text ready_simulated{"就绪! %s是模拟的模块(quellport-sim)", "Ready! %s is the simulated module (quellport-sim)"};
constexpr Text choose_firmware_title{"请选择一个固件", "Choose a firmware image"};
constexpr Text firmware_filter{"W60X固件", "W60X firmware"};
constexpr int dialog_font_pixels = 12;  // the dialog font the top bar's dialog units are based on
// The lowest line of text of the dialog: the status line's 14 pixels.
constexpr int lowest_text_line = 14;
// Line heights of the console fonts: the log view's and the command line's.
constexpr int log_view_line = 14;
constexpr int command_line_line = 18;
const QColor console_background(199, 237, 204);

// The console and the network receive area, with find, filter and time.
LogView* new_log_view(LogView::Bars bars, QWidget* parent)
{
    auto* view = new LogView(bars, parent);
    view->enable_tools();
    return view;
}

QWidget* make_control(const ControlRow& spec, QWidget* parent)
{
    const QString text = shown(spec.caption);
    switch (spec.kind) {
    case ControlKind::push_button: return new QPushButton(text, parent);
    case ControlKind::flat_button: {
        auto* b = new QPushButton(text, parent);
        b->setFlat(true);
        return b;
    }
    case ControlKind::check_box: return new QCheckBox(text, parent);
    case ControlKind::group_box: return new QGroupBox(text, parent);
    case ControlKind::label: {
        // Status lines show paths and replies: never read them as markup.
        auto* l = new QLabel(text, parent);
        l->setTextFormat(Qt::PlainText);
        return l;
    }
    case ControlKind::edit: return new QLineEdit(parent);
    case ControlKind::edit_digits: {
        auto* e = new QLineEdit(parent);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
        return e;
    }
    case ControlKind::edit_read_only: {
        auto* e = new QLineEdit(parent);
        e->setReadOnly(true);
        return e;
    }
    case ControlKind::log_view: return new_log_view(LogView::Bars::always, parent);
    case ControlKind::command_line: return new RichEdit(RichEdit::Style::command_line, parent);
    case ControlKind::rich_view: return new_log_view(LogView::Bars::as_needed, parent);
    case ControlKind::rich_input: return new RichEdit(RichEdit::Style::input, parent);
    case ControlKind::drop_down: return new QComboBox(parent);
    }
    return nullptr;
}

QFont console_font(int line_pixels)
{
    QFont f;
    f.setFamilies({"consolas", "DejaVu Sans Mono", "monospace"});
    f.setStyleHint(QFont::Monospace);
    f.setWeight(QFont::Weight(500));
    return fit_line_height(f, line_pixels);
}

void set_console_look(QWidget* w, int line_pixels)
{
    w->setFont(console_font(line_pixels));
    QPalette p = w->palette();
    p.setColor(QPalette::Base, console_background);
    p.setColor(QPalette::Text, Qt::black);
    w->setPalette(p);
}

// The first status text. scripts/run names the port of the simulated module
// it started (QUELLPORT_SIMULATED_PORT), so that a new user knows which entry
// of the port list answers.
Message ready_text()
{
    const char* simulated = std::getenv("QUELLPORT_SIMULATED_PORT");
    if (simulated == nullptr || parse_com_name(simulated) == 0) return ready;
    return Message(ready_simulated, simulated);
}
}  // namespace

StartOptions default_start_options()
{
    return {update_thread};
}

MainDialog::MainDialog(StartOptions options)
    : QWidget(nullptr, Qt::Window), update_checks_(options.update_check), ops_([this](bool urgent) { wake(urgent); })
{
    drain_timer_.setSingleShot(true);
    connect(&drain_timer_, &QTimer::timeout, this, [this] { drain_ops(); });
    if (shown_language() == Language::zh) load_qt_translations();
    setWindowTitle(shown(caption));
    QFont dialog_font = font();
    // A CJK face first: its Latin letters are narrow enough for the captions
    // that share a small template rectangle with a check mark.
    dialog_font.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", dialog_font.family()});
    dialog_font.setPixelSize(dialog_font_pixels);
    setFont(fit_line_height(dialog_font, lowest_text_line));
    setStyleSheet("QCheckBox { spacing: 2px; }"
                  "QPushButton[flat=\"true\"] { border: 1px solid palette(mid); border-radius: 2px; }");
    create_controls();
    setAcceptDrops(true);
    for (const Placement& p : top_bar_placements()) place(p.id, p.rect);

    setWindowIcon(app_icon());
    resize_outer(start_size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    reset_size(*this, start_size.h - frame_extra.h, start_size.w - frame_extra.w);
    set_ext_visable(*this, 0);
    set_tcpip_visable(*this, 0);
    behaviours_ = std::make_unique<ControlBehaviours>(*this);
    load_atcmd_form_conf(*this);
    remember_log_switches(*this);
    add_send_options(*this);
    set_fonts();
    for (int id : {idc::close_port, idc::choose_firmware, idc::start_upgrade, idc::stop_upgrade,
                   idc::net_disconnect, idc::net_send})
        control(id)->setEnabled(false);
    behaviours_->install();
    install_field_aids(*this);
    fill_comlist(*this);
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) reached by the log is a write error that
    // ends the log, not the program.
    std::signal(SIGXFSZ, SIG_IGN);
    update_checks_.start(*this);
    set_text(idc::status, ready_text());
}

MainDialog::~MainDialog() = default;

// From a worker: the first operation of a batch, or a call that waits. While
// a drain is armed the batch is taken by it, and the UI thread is not woken
// once more just to arm it.
// An urgent drain already asked for takes every later request with it: a
// worker that outruns the window asks at each post it waits in, and a
// request each would fill the event queue ahead of the repaints.
void MainDialog::wake(bool urgent)
{
    if (!urgent && drain_armed_.load()) return;
    if (urgent && urgent_asked_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this, urgent] {
            if (!urgent) {
                schedule_drain();
                return;
            }
            // Cleared before the drain looks at the queue: what is queued
            // after this asks again.
            urgent_asked_ = false;
            drain_ops();
        },
        Qt::QueuedConnection);
}

void MainDialog::schedule_drain()
{
    drain_armed_ = true;
    if (drain_timer_.isActive()) return;
    const bool steady = stream_since_.isValid() && stream_since_.elapsed() >= steady_after.count();
    const auto period = steady ? steady_drain_period : flood_ ? flood_drain_period : drain_period;
    const qint64 since = since_drain_.isValid() ? since_drain_.elapsed() : period.count();
    drain_timer_.start(static_cast<int>(std::max<qint64>(0, period.count() - since)));
}

void MainDialog::drain_ops()
{
    const std::size_t applied = ops_.drain();
    if (applied > 0) {
        flood_ = applied > flood_bytes;
        since_drain_.restart();
        if (!stream_since_.isValid()) stream_since_.start();
        // A stream goes on: the next drain is armed for its next batch.
        schedule_drain();
        return;
    }
    // Disarmed before the look at the queue: a worker that queues after the
    // look sees it and wakes the UI thread.
    drain_armed_ = false;
    stream_since_.invalidate();
    // What came in during the drain is the next batch; no wake announces it.
    if (!ops_.empty()) schedule_drain();
}

void MainDialog::create_controls()
{
    for (const ControlRow& spec : main_dialog_controls()) {
        QWidget* w = make_control(spec, this);
        controls_[spec.id] = w;
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            int id = spec.id;
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, this, [this, id] { command(id); });
        }
    }
    // The running console takes up its log and view switches at once.
    for (int id : console_switch_ids)
        connect(static_cast<QCheckBox*>(control(id)), &QCheckBox::toggled, this,
                [this, id](bool on) { console_.front.switch_changed(id, on); });
    // Ticked by the user or by a call from a worker alike.
    for (int id : net_live_boxes)
        connect(static_cast<QCheckBox*>(control(id)), &QCheckBox::toggled, this,
                [this, id](bool on) { net_panel_.box_changed(id, on); });
    auto* ports = static_cast<QComboBox*>(control(idc::port_list));
    connect(ports, &QComboBox::currentIndexChanged, ports,
            [ports](int i) { ports->setToolTip(ports->itemData(i, Qt::ToolTipRole).toString()); });
}

void MainDialog::set_fonts()
{
    set_console_look(control(idc::log_view), log_view_line);
    set_console_look(control(idc::command_line), command_line_line);
}

QWidget* MainDialog::control(int id, std::source_location caller) const
{
    auto it = controls_.find(id);
    if (it == controls_.end()) refuse_unknown_control(id, caller.function_name());
    return it->second;
}

void MainDialog::place(int id, Rect r)
{
    control(id)->setGeometry(r.x, r.y, r.w, r.h);
}

bool MainDialog::port_list_select_entry(int id, std::string_view entry)
{
    return on_ui([&] {
        auto* c = qobject_cast<QComboBox*>(control(id));
        const int i = c ? c->findText(QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()))) : -1;
        if (i < 0) return false;
        c->setCurrentIndex(i);
        c->setToolTip(c->itemData(i, Qt::ToolTipRole).toString());
        return true;
    });
}

void MainDialog::command(int id)
{
    switch (id) {
    case idc::choose_firmware: choose_firmware(); return;
    case idc::help: show_help(); return;
    case idc::ext_panel: switch_panel(true); return;
    case idc::net_panel: switch_panel(false); return;
    default: break;
    }
    if (!net_panel_.command(*this, id) && !update_checks_.command(*this, id)) dispatch_command(*this, console_, id);
}

void MainDialog::choose_firmware()
{
    const QString patterns = " (*.img *.IMG *.fls *.FLS)";
    QFileDialog dialog(nullptr, shown(choose_firmware_title));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({shown(firmware_filter) + patterns, QString::fromUtf8("W60X Image") + patterns});
    dialog.setWindowIcon(app_icon());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    take_firmware(dialog.selectedFiles().first());
}

void MainDialog::take_firmware(const QString& chosen)
{
    console_.firmware = chosen.toStdString();
    set_text(idc::status, chosen_firmware_text(console_.firmware.c_str(), shown_language()));
}

void MainDialog::show_help()
{
    setEnabled(false);
    HelpDialog help(this);
    help.exec();
}

WindowSize MainDialog::outer_size() const
{
    return {width() + frame_extra.w, height() + frame_extra.h};
}

void MainDialog::resize_outer(WindowSize outer)
{
    resize(outer.w - frame_extra.w, outer.h - frame_extra.h);
}

void MainDialog::switch_panel(bool extension)
{
    int& flag = extension ? showext : showtcpip;
    const int other = extension ? showtcpip : showext;
    flag = !flag;
    WindowSize outer = outer_size();
    for (WindowSize s : panel_switch_resizes(outer, flag != 0, other != 0)) {
        outer = s;
        resize_outer(s);
    }
    reset_size(*this, outer.h - frame_extra.h, outer.w - frame_extra.w);
    (extension ? set_ext_visable : set_tcpip_visable)(*this, flag);
    keep_on_screen();
}

// A window that grew below or beside the edge of its screen moves back
// onto it; where it is larger than the screen, its top-left corner shows.
void MainDialog::keep_on_screen()
{
    const QScreen* holder = screen();
    if (holder == nullptr) return;
    const QRect room = holder->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint corner = frame.topLeft();
    corner.setX(std::max(room.left(), std::min(corner.x(), room.right() + 1 - frame.width())));
    corner.setY(std::max(room.top(), std::min(corner.y(), room.bottom() + 1 - frame.height())));
    if (corner != frame.topLeft()) move(corner);
}

void MainDialog::resizeEvent(QResizeEvent* event)
{
    reset_size(*this, event->size().height(), event->size().width());
}

void MainDialog::closeEvent(QCloseEvent* event)
{
    // "停止升级" is enabled exactly while a download runs.
    if (closing_ || !is_enabled(idc::stop_upgrade)) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    closing_ = true;
    command(idc::stop_upgrade);
    close_waited_.start();
    connect(&close_wait_, &QTimer::timeout, this, [this] {
        if (is_enabled(idc::stop_upgrade) && close_waited_.elapsed() < close_wait_bound.count()) return;
        close_wait_.stop();
        close();
    });
    close_wait_.start(close_poll);
}

void MainDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc do not close the dialog: only its close box does.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: event->accept(); return;
    default: QWidget::keyPressEvent(event);
    }
}

QString MainDialog::droppable_firmware(const QMimeData* data) const
{
    // Only while "选择固件" could be pressed.
    return control(idc::choose_firmware)->isEnabled() ? dropped_firmware(data) : QString();
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppable_firmware(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainDialog::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppable_firmware(event->mimeData()).isEmpty()) event->acceptProposedAction();
    else event->ignore();
}

void MainDialog::dropEvent(QDropEvent* event)
{
    const QString path = droppable_firmware(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    take_firmware(path);
}

void reset_size(MainDialog& dialog, int height, int width)
{
    for (const Placement& p : layout_placements(height, width, dialog.extension_shown(), dialog.network_shown()))
        dialog.place(p.id, p.rect);
    dialog.update();
}

void set_ext_visable(MainDialog& dialog, int show)
{
    for (const ControlRow& c : main_dialog_controls())
        if (in_extension_panel(c.id)) dialog.control(c.id)->setVisible(show != 0);
}

void set_tcpip_visable(MainDialog& dialog, int show)
{
    for (const ControlRow& c : main_dialog_controls())
        if (in_network_panel(c.id)) dialog.control(c.id)->setVisible(show != 0);
}
