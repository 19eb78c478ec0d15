/*
 * Builds the help window with all its sizes and positions fixed in the constructor, then handles
 * only how it ends. The button's accept() and the close box's reject() both arrive at done(), the
 * one place that enables the main window again. The constructor only stores the pointer to that
 * window and takes its font, so the window must not be null and must outlive the dialog.
 */
#include "gui/help_dialog.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "gui/icon.h"
#include "gui/layout.h"
#include "gui/translation.h"

// Both languages carry the same points in the same order. An added line raises the height the
// constructor has to fit and may lead to a smaller font.
const Text help_text{
    "1. 实时显示日志，自动标注错误信息和警告信息\r\n"
    "2. 支持AT指令交互，自动记忆上一条操作指令\r\n"
    "3. 鼠标一键升级固件，支持2M波特率高速传输\r\n"
    "    无需按复位键，无需按ESC键，无需按BOOT键\r\n"
    "    自动识别fls和img固件\r\n"
    "\r\n"
    "目前日志仅支持串口波特率115200\r\n"
    "一键升级需要原固件支持AT复位命令\r\n"
    "\r\n"
    "不支持AT指令仍可升级img固件\r\n"
    "日志查找 Ctrl+F, 下一个/上一个 Enter/Shift+Enter, 关闭 Esc\r\n"
    "查找和过滤的正则表达式为RE2语法, 不支持反向引用和环视",
    "1. Shows the log live, marks errors and warnings\r\n"
    "2. AT commands, remembers the last command\r\n"
    "3. One-click firmware download at 2 Mbaud\r\n"
    "    no need to press reset, ESC or BOOT\r\n"
    "    tells .fls from .img images by itself\r\n"
    "\r\n"
    "The log supports only 115200 baud for now\r\n"
    "One-click download needs AT reset in the old firmware\r\n"
    "\r\n"
    "Without AT commands .img images still download\r\n"
    "Find in the log Ctrl+F, next/previous Enter/Shift+Enter, close Esc\r\n"
    "Find and filter take RE2 regular expressions: no back-references, no look-around"};

namespace {
constexpr Text help_title{"使用帮助", "Help"};
constexpr Text confirm{"确认", "OK"};
}  // namespace

HelpDialog::HelpDialog(QWidget* main)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      main_(main)
{
    setWindowTitle(shown(help_title));
    setWindowIcon(app_icon());
    // Without a parent the dialog inherits no font. It is set before the label exists, so the
    // fitting below measures with it.
    setFont(main->font());
    const Rect size = dialog_units_to_pixels({0, 0, 205, 170});
    setFixedSize(size.w, size.h);

    QString text = shown(help_text);
    text.replace("\r\n", "\n");
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const Rect l = dialog_units_to_pixels({17, 11, 171, 89});
    const Rect b = dialog_units_to_pixels({72, 146, 50, 14});
    // Taller than the template where this font's lines need it, never
    // reaching the button; a text longer still (a language whose lines wrap
    // more) takes a smaller font rather than being cut off.
    const int room = b.y - 8 - l.y;
    QFont f = label->font();
    // QFontInfo gives the pixel size in use even for a font set in points, where
    // QFont::pixelSize() is -1. A text that fits leaves the font alone; the smallest size tried is
    // 8.
    for (int px = QFontInfo(f).pixelSize() - 1; label->heightForWidth(l.w) > room && px >= 8; --px) {
        f.setPixelSize(px);
        label->setFont(f);
    }
    // With l.h 145 and room 237 - 8 - 18 = 211, a text 120 high gets 145, one of 180 gets 180, one
    // of 230 gets 211.
    const int text_height = std::min(std::max(l.h, label->heightForWidth(l.w)), room);
    label->setGeometry(l.x, l.y, l.w, text_height);

    auto* ok = new QPushButton(shown(confirm), this);
    ok->setDefault(true);
    ok->setGeometry(b.x, b.y, b.w, b.h);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void HelpDialog::done(int result)
{
    main_->setEnabled(true);
    QDialog::done(result);
}

void HelpDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc is no way out of the help: only "确认" and the close box are.
    if (event->key() == Qt::Key_Escape) {
        // This is the event's accept(), which marks the key as handled; it does not end the
        // dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
