/*
 * Gives the main dialog's controls their extra key, click and tip behaviour through one event
 * filter. The install step looks the controls up, watches them and keeps their pointers; the
 * filter then routes an event by comparing the watched object with those pointers. Command line
 * keys go to the history and search functions, clicks on the port list and the switching boxes act
 * before the control itself sees them, and mouse events drive two single-shot timers that show and
 * hide one shared tip window. True from the filter swallows an event; false lets the control
 * handle it too.
 */
#include "gui/control_behaviours.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>

#include "atconf/module_conf.h"
#include "core/control_ids.h"
#include "core/control_table.h"
#include "gui/main_dialog.h"
#include "gui/translation.h"
#include "terminal/port_list.h"
#include "terminal/command_line.h"

namespace {
struct Tip {
    int control;
    Text text;
};
constexpr Tip tip_texts[] = {
    {idc::wifi_mode, {"0-station模式，2-softap模式，3-ap+station模式", "0-station mode, 2-softap mode, 3-ap+station mode"}},
    {idc::reconnect_mode,
     {"0-自动工作模式(自动重连)，1-命令工作模式(不自动重连)", "0-auto work mode (reconnects), 1-command mode (no reconnect)"}},
    {idc::ap_encryption,
     {"0-open，1-wep64，2-wep128，3-wpa/tkip，4-wpa/aes，5-wpa2/tkip，6-wpa2/aes",
      "0-open, 1-wep64, 2-wep128, 3-wpa/tkip, 4-wpa/aes, 5-wpa2/tkip, 6-wpa2/aes"}},
    // The download's options: how it puts the module into its bootloader
    // (upgrade/upgrade.cpp, send_reset) and what it erases first.
    {idc::erase_flash,
     {"写入固件前擦除整块FLASH(2M flash、secboot和flash区)，模块FLASH里原有的固件和保存的配置一并清除；"
      "不勾选时只有.fls固件先擦除secboot。\n"
      "适用于模块写入后无法启动、或要彻底换掉旧固件时；下载耗时更长。",
      "Erases the whole flash (the 2M flash, secboot and flash areas) before the image is written: the old "
      "firmware and the settings the module saved in its flash go with it. Unticked, only an .fls image "
      "erases secboot first.\n"
      "Choose it when a module does not start after a download, or to be rid of the old firmware "
      "completely; the download takes longer."}},
    {idc::reset_rts,
     {"下载前用串口的DTR和RTS线复位模块进入下载模式：RTS拉住BOOT脚，DTR复位芯片，不需要AT固件。"
      "写入后模块若仍停在下载模式(.fls固件总是如此)，也用这两根线复位它。勾选时每次打开串口都先清除DTR和RTS。\n"
      "适用于DTR接复位、RTS接BOOT脚的下载板或模块。\n"
      "都不勾选时发送\"AT+Z\"；同时勾选时依次以RT-Thread、ESP、RTS为准。",
      "Resets the module into its bootloader through the port's DTR and RTS lines before the download: "
      "RTS holds the boot pin, DTR resets the chip; no AT firmware is needed. After the write a module "
      "still in its bootloader (always after an .fls image) is reset by the same lines. While ticked, "
      "every open of the port clears DTR and RTS.\n"
      "Choose it for a board or module wired with DTR to the reset and RTS to the boot pin.\n"
      "With none ticked the download sends \"AT+Z\"; with several, RT-Thread comes before ESP, ESP "
      "before RTS."}},
    {idc::reset_esp,
     {"下载前向模块发送\"AT+RST\"(代替\"AT+Z\")，使其重启进入下载模式。\n"
      "适用于认AT+RST而不认AT+Z的AT固件(ESP风格的AT指令)。\n"
      "都不勾选时发送\"AT+Z\"；同时勾选时依次以RT-Thread、ESP、RTS为准。",
      "Sends \"AT+RST\" (instead of \"AT+Z\") to restart the module into its bootloader before the "
      "download.\n"
      "Choose it for an AT firmware that knows AT+RST but not AT+Z (ESP-style AT commands).\n"
      "With none ticked the download sends \"AT+Z\"; with several, RT-Thread comes before ESP, ESP "
      "before RTS."}},
    {idc::reset_rtthread,
     {"下载前向模块发送\"reboot\"，使其重启进入下载模式。\n"
      "适用于运行RT-Thread、串口是其命令行(msh)的固件。\n"
      "都不勾选时发送\"AT+Z\"；同时勾选时依次以RT-Thread、ESP、RTS为准。",
      "Sends \"reboot\" to restart the module into its bootloader before the download.\n"
      "Choose it for a firmware that runs RT-Thread with its shell (msh) on the port.\n"
      "With none ticked the download sends \"AT+Z\"; with several, RT-Thread comes before ESP, ESP "
      "before RTS."}},
};

// A check box and the edit its click switches: a click that ticks the box disables the edit, one
// that clears it enables the edit.
struct Switch {
    int box, edit;
};
constexpr Switch switches[] = {
    {idc::auto_server, idc::auto_address},
    {idc::auto_udp, idc::auto_timeout},
    {idc::net_server, idc::net_address},
    {idc::net_udp, idc::net_timeout},
};

// A key that only changes what the next key means (Ctrl before the R of a
// search again).
bool is_modifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
    }
}

// A status panel field is one line of a command to the module: a line
// break pasted or typed into it becomes a space.
void keep_one_line(QLineEdit* edit)
{
    // The setText below emits textChanged again; that second run finds no line break and returns
    // at the first test, which ends the recursion.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return;
        QString line = text;
        // Pairs go first, so that a CR LF becomes one space and not two.
        line.replace(QLatin1String("\r\n"), QLatin1String(" "));
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Only a replaced pair shortens the text, by one character each. After pasting "a\r\nb"
        // the cursor is at 4, the text shrinks from 4 to 3 characters and the cursor goes to 3. It
        // has to be set again because setText moves it to the end.
        const int cursor = edit->cursorPosition() - static_cast<int>(text.size() - line.size());
        edit->setText(line);
        edit->setCursorPosition(std::max(0, cursor));
    });
}
}  // namespace

TipWindow::TipWindow() : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(3);
    // Plain text keeps the \n of the longer tips as line breaks and shows markup characters as
    // they are.
    setTextFormat(Qt::PlainText);
}

// Measures the text first and places the window afterwards, since the position depends on the
// final size. The window is reused, so whatever the previous tip set is undone before measuring.
void TipWindow::show_text(const QString& text, QPoint cursor)
{
    // The tip stands this far below the cursor, clear of its shape, or
    // this far above it.
    constexpr QPoint below{2, 20};
    constexpr int above = 2;
    const QScreen* screen = QGuiApplication::screenAt(cursor);
    // A point that lies on no screen gives null; the primary screen then sets the bounds, and with
    // no screen at all a made-up area starting at the cursor does.
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(cursor, QSize(max_width, QWIDGETSIZE_MAX));
    const int widest = std::min(max_width, room.width());
    setText(text);
    setWordWrap(false);
    // The last call's setFixedSize pinned both limits to the old tip's size; they are opened again
    // for the new text.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize size = sizeHint();
    if (size.width() > widest) {
        setWordWrap(true);
        // Wrapping is used only for a text too wide for one line: the width is then fixed at the
        // widest allowed and the height follows from it.
        size = {widest, heightForWidth(widest)};
    }
    setFixedSize(size);
    QPoint at = cursor + below;
    // QRect's bottom() is the last row inside, hence the + 1. On a screen of rows 0 to 1079, a tip
    // 70 high for a cursor at y 1000 would end at 1090, past 1080, so it goes above, to 1000 - 2 -
    // 70 = 928.
    if (at.y() + size.height() > room.bottom() + 1) at.setY(cursor.y() - above - size.height());
    at.setX(std::min(at.x(), room.right() + 1 - size.width()));
    // The left and top edges are applied last, so a tip larger than the room loses its end and not
    // its beginning.
    at.setX(std::max(at.x(), room.left()));
    at.setY(std::max(at.y(), room.top()));
    move(at);
    show();
    raise();
}

ControlBehaviours::ControlBehaviours(MainDialog& dialog) : dialog_(dialog)
{
    show_timer_.setSingleShot(true);
    // The default coarse timer may be several percent off.
    show_timer_.setTimerType(Qt::PreciseTimer);
    show_timer_.setInterval(tip_initial_delay);
    hide_timer_.setSingleShot(true);
    hide_timer_.setInterval(tip_auto_pop);
    connect(&show_timer_, &QTimer::timeout, this, [this] { show_pending_tip(); });
    connect(&hide_timer_, &QTimer::timeout, this, [this] { hide_tip(); });
}

// The controls must already exist, because their pointers are stored here and eventFilter
// recognises them by nothing else.
void ControlBehaviours::install()
{
    auto watch = [this](int id) {
        QWidget* w = dialog_.control(id);
        w->installEventFilter(this);
        return w;
    };
    log_view_ = watch(idc::log_view);
    command_line_ = watch(idc::command_line);
    for (const Switch& s : switches) switched_by_[watch(s.box)] = s.edit;
    port_list_ = watch(idc::port_list);
    for (const ControlRow& c : main_dialog_controls())
        if (field_label(c.id))
            if (auto* edit = qobject_cast<QLineEdit*>(dialog_.control(c.id))) keep_one_line(edit);
    for (const Tip& t : tip_texts) {
        QWidget* control = watch(t.control);
        // Without tracking, a widget gets mouse moves only while a button is held, and resting the
        // mouse over it would never start a tip.
        control->setMouseTracking(true);
        tips_[control] = shown(t.text);
    }
}

// The :: in the call picks the free function; the plain name would find this member instead.
void ControlBehaviours::keep_command_history(const char* path)
{
    ::keep_command_history(command_history_, path);
}

// Each group returns from its own branch, so a control of an earlier group never reaches the tip
// handling at the end.
bool ControlBehaviours::eventFilter(QObject* watched, QEvent* event)
{
    // Swallowing Escape keeps it from the view and from its parent widgets.
    if (watched == log_view_)
        return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (watched == command_line_) return command_key(event);
    if (watched == port_list_) {
        // Every click shows the ports present now, the first one selected.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            fill_comlist(dialog_);
        // The press still goes on to the list, which by then has been refilled.
        return false;
    }
    if (auto s = switched_by_.find(watched); s != switched_by_.end()) {
        // The state before the click decides: the box flips only after this.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            dialog_.control(s->second)->setEnabled(static_cast<QAbstractButton*>(watched)->isChecked());
        return false;
    }
    if (tips_.count(watched)) return tip_event(static_cast<QWidget*>(watched), event);
    return false;
}

// Returns true when the key is used up here. The order matters: the fixed keys are tried before
// the search takes printable characters, and whatever remains ends the search.
bool ControlBehaviours::command_key(QEvent* event)
{
    CommandHistory& history = command_history_;
    if (event->type() == QEvent::FocusOut) {
        end_command_search(dialog_, history);
        return false;
    }
    // Text from an input method (Chinese typed with a candidate window).
    if (event->type() == QEvent::InputMethod && history.search.active()) {
        // The commit string is empty while the user is still composing. Such an event adds nothing
        // to the search but is swallowed as well, so that the edit does not show the unfinished
        // text.
        const QString text = static_cast<QInputMethodEvent*>(event)->commitString();
        if (!text.isEmpty()) command_line_typed(dialog_, history, text.toStdString());
        return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* press = static_cast<QKeyEvent*>(event);
    // The modifiers must be exactly Ctrl: with Shift held too, the key falls through and ends a
    // running search like any other.
    if (press->key() == Qt::Key_R && press->modifiers() == Qt::ControlModifier)
        return EditProc4command(dialog_, history, dialog_.console().front, CommandKey::search);
    switch (press->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EditProc4command(dialog_, history, dialog_.console().front, CommandKey::enter);
        return true;  // one visible line: Enter never makes a new one
    case Qt::Key_Up: return EditProc4command(dialog_, history, dialog_.console().front, CommandKey::up);
    case Qt::Key_Down: return EditProc4command(dialog_, history, dialog_.console().front, CommandKey::down);
    case Qt::Key_Escape:
        EditProc4command(dialog_, history, dialog_.console().front, CommandKey::escape);
        return true;
    case Qt::Key_Backspace: return EditProc4command(dialog_, history, dialog_.console().front, CommandKey::erase);
    default: break;
    }
    // Outside a search, ordinary typing goes to the edit untouched.
    if (!history.search.active() || is_modifier(press->key())) return false;
    const QString text = press->text();
    // Left, for example, has no text and Ctrl+C has Ctrl held, so both end the search and then
    // reach the edit.
    if (!text.isEmpty() && text.front().isPrint() && !(press->modifiers() & Qt::ControlModifier))
        return command_line_typed(dialog_, history, text.toStdString());
    // Any other key takes the line found and then does what it does.
    end_command_search(dialog_, history);
    return false;
}

// Only observes: it returns false for every event, so the control works as it would without a tip.
bool ControlBehaviours::tip_event(QWidget* control, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // With a button held, moves keep coming from outside the window; they start no tip.
        if (!dialog_.frameGeometry().contains(global)) break;
        // The mouse must rest for the initial delay; a shown tip stays.
        if (tip_control_ == control && tip_.isVisible()) break;
        tip_control_ = control;
        tip_pos_ = global;
        // Starting a running timer begins its delay anew, so each further move puts the tip off.
        show_timer_.start();
        break;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        // A late event from a control just left must not cancel the tip now pending for another
        // one.
        if (tip_control_ == control) hide_tip();
        break;
    default: break;
    }
    return false;
}

void ControlBehaviours::show_pending_tip()
{
    // The control may have been hidden or have gone during the delay.
    if (!tip_control_ || !tip_control_->isVisible()) return;
    tip_.show_text(tips_[tip_control_.data()], tip_pos_);
    hide_timer_.start();
}

// Also cancels a tip that is still waiting for its delay. Forgetting the control lets the next
// move over it start a new delay.
void ControlBehaviours::hide_tip()
{
    show_timer_.stop();
    hide_timer_.stop();
    tip_.hide();
    tip_control_ = nullptr;
}
