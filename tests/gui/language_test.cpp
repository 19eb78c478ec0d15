// The window in English: no control, tip, help or message is left in Chinese,
// and the logic's Messages, also those with values filled in, arrive in
// English. Runs with its own main, which installs the language before the
// dialog is made, as the program does.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/control_ids.h"
#include "core/control_table.h"
#include "gui/control_behaviours.h"
#include "gui/help_dialog.h"
#include "gui/translation.h"
#include "terminal/terminal_texts.h"
#include "upgrade/upgrade_texts.h"
#include "tests/gui/gui_fixture.h"

namespace {
bool has_chinese(const QString& s)
{
    for (QChar c : s)
        if ((c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF))
            return true;
    return false;
}

class English : public GuiTest {};

TEST_F(English, NoControlIsLeftInChinese)
{
    dialog.command(idc::ext_panel);
    dialog.command(idc::net_panel);
    EXPECT_FALSE(has_chinese(dialog.windowTitle())) << dialog.windowTitle().toStdString();
    int checked = 0;
    for (const ControlRow& c : main_dialog_controls()) {
        QWidget* w = c.id ? dialog.control(c.id) : nullptr;
        if (!w) continue;
        const QString text = QString::fromStdString(dialog.text(c.id));
        EXPECT_FALSE(has_chinese(text)) << c.id << ": " << text.toStdString();
        EXPECT_FALSE(has_chinese(w->toolTip())) << c.id;
        ++checked;
    }
    EXPECT_GT(checked, 100);
    for (QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_FALSE(has_chinese(label->text())) << label->text().toStdString();
}

TEST_F(English, TipsAndHelpSpeakEnglish)
{
    dialog.command(idc::ext_panel);
    TipWindow& tip = dialog.behaviours().tip_window();
    for (int id : {idc::wifi_mode, idc::reconnect_mode, idc::ap_encryption}) {
        QTest::mouseMove(dialog.control(idc::group_quick), {5, 5});
        ASSERT_TRUE(spin_until([&] { return !tip.isVisible(); }));
        QWidget* edit = dialog.control(id);
        QTest::mouseMove(edit, edit->rect().center());
        ASSERT_TRUE(spin_until([&] { return tip.isVisible(); })) << id;
        EXPECT_FALSE(has_chinese(tip.text())) << tip.text().toStdString();
    }
    HelpDialog help(&dialog);
    EXPECT_FALSE(has_chinese(help.windowTitle()));
    for (QWidget* w : help.findChildren<QWidget*>()) {
        if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_FALSE(has_chinese(l->text())) << l->text().toStdString();
            EXPECT_GE(l->height(), l->heightForWidth(l->width())) << "the whole English help shows";
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_FALSE(has_chinese(b->text()));
        }
    }
}

TEST_F(English, TheLogicsMessagesArriveInEnglishAndPlainStringsAsTheyAre)
{
    struct Case {
        const char* what;
        Message sent;
        const char* shown;
    };
    const Case cases[] = {
        {"a plain entry", Message(box_open_failed), "Cannot open the port!"},
        {"a number", Message(text_unknown_reply, Hex{0x3f}),
         "Unknown protocol [3f], firmware sending failed, reset the module and retry!"},
        {"a nested entry in the same language",
         Message(text_unknown_reply_meaning, Hex{0x4c}, Text{"固件头校验错误", "header checksum error"}),
         "Unknown protocol [4c], firmware sending failed, reset the module and retry! (header checksum error)"},
        {"the module's words stay as they are", Message(text_unknown_reply_meaning, Hex{0x50}, "固件头校验错误 x"),
         "Unknown protocol [50], firmware sending failed, reset the module and retry! (固件头校验错误 x)"},
    };
    for (const Case& c : cases) {
        dialog.set_text(idc::status, c.sent);
        EXPECT_EQ(dialog.text(idc::status), c.shown) << c.what;
    }
    // A finished string is verbatim text: never looked up, even when it
    // reads like one of the program's own.
    for (const char* plain : {"module says 你好", "plain ascii", "串口打开失败！"}) {
        dialog.set_text(idc::status, plain);
        EXPECT_EQ(dialog.text(idc::status), plain);
    }
}

// The question before a file without an image header is sent: English,
// and No unless Yes is clicked (Enter and Escape answer No).
// The modal box the dialog has opened, once it is up.
QMessageBox* open_box()
{
    EXPECT_TRUE(spin_until([&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

TEST_F(English, TheQuestionSpeaksEnglishAndDefaultsToNo)
{
    for (bool click_yes : {false, true}) {
        QString caption, text;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = open_box();
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            QAbstractButton* no = box->button(QMessageBox::No);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), no);
            EXPECT_EQ(box->escapeButton(), no);
            (click_yes ? box->button(QMessageBox::Yes) : no)->click();
        });
        EXPECT_EQ(dialog.question(Message(text_send_unknown_image)), click_yes);
        EXPECT_EQ(caption.toStdString(), "Question");
        EXPECT_EQ(text.toStdString(), "Not a W600/W800 image. Send it anyway?");
    }
}

TEST_F(English, MessageBoxesSpeakEnglish)
{
    QString caption, text;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = open_box();
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        box->accept();
    });
    dialog.message_box(Message(box_open_failed));
    EXPECT_EQ(caption.toStdString(), "Error");
    EXPECT_EQ(text.toStdString(), "Cannot open the port!");
}
}  // namespace
