// The window in English: no control, tip, help or message is left in Chinese,
// and the logic's Messages, also those with values filled in, arrive in
// English. Runs with its own main, which installs the language before the
// dialog is made, as the program does.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/control_ids.h"
#include "core/control_table.h"
#include "app/dispatch.h"
#include "terminal/port_list.h"
#include "gui/control_behaviours.h"
#include "gui/field_aids.h"
#include "gui/help_dialog.h"
#include "gui/translation.h"
#include "terminal/terminal_texts.h"
#include "upgrade/upgrade_texts.h"
#include "tests/gui/gui_fixture.h"

namespace {
// Tests UTF-16 units for CJK ideographs and for the block of full-width forms, so the "！" (U+FF01)
// that ends a Chinese message counts even with no ideograph beside it. An empty string gives
// false, so a control without text passes.
bool has_chinese(const QString& s)
{
    for (QChar c : s)
        if ((c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF))
            return true;
    return false;
}

// Adds nothing but a suite name of its own. The dialog is a member of the base class, so it is
// already built and shown when a test body starts; the language has to be installed before that.
class English : public GuiTest {};

TEST_F(English, NoControlIsLeftInChinese)
{
    dialog.command(idc::ext_panel);
    dialog.command(idc::net_panel);
    EXPECT_FALSE(has_chinese(dialog.windowTitle())) << dialog.windowTitle().toStdString();
    int checked = 0;
    for (const ControlRow& c : main_dialog_controls()) {
        // A row with id 0 can't be looked up by id, and a row for which no widget is found is
        // skipped as well.
        QWidget* w = c.id ? dialog.control(c.id) : nullptr;
        if (!w) continue;
        const QString text = QString::fromStdString(dialog.text(c.id));
        EXPECT_FALSE(has_chinese(text)) << c.id << ": " << text.toStdString();
        EXPECT_FALSE(has_chinese(w->toolTip())) << c.id;
        ++checked;
    }
    // Because rows may be skipped, the loop could pass without having looked at anything. This
    // bound makes the test fail if fewer than 101 controls were really checked.
    EXPECT_GT(checked, 100);
    // Finds labels by type instead of by id, so captions that the loop above can't reach are
    // checked too.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_FALSE(has_chinese(label->text())) << label->text().toStdString();
}

// The switches of the keys and the lists of the numeric fields speak
// English; the lists' numbers are the same.
TEST_F(English, KeySwitchesAndNumberListsSpeakEnglish)
{
    auto* key = qobject_cast<QLineEdit*>(dialog.control(idc::ap_password));
    ASSERT_NE(key, nullptr);
    // The tip names what the next click will do, so it must change with each trigger: "Show
    // password" while the key is hidden, "Hide password" once it can be read.
    QAction* eye = key_eye(key);
    EXPECT_EQ(eye->toolTip().toStdString(), "Show password");
    eye->trigger();
    EXPECT_EQ(eye->toolTip().toStdString(), "Hide password");
    struct Case {
        int edit;
        std::vector<std::string> entries;
    };
    // Wording and order are both compared. Each entry starts with its one-digit number, which the
    // check after the trigger relies on.
    const Case cases[] = {
        {idc::wifi_mode, {"0-station mode", "2-softap mode", "3-ap+station mode"}},
        {idc::reconnect_mode, {"0-auto work mode (reconnects)", "1-command mode (no reconnect)"}},
        {idc::ap_encryption,
         {"0-open (no encryption)", "1-wep64", "2-wep128", "3-wpa/tkip", "4-wpa/aes", "5-wpa2/tkip", "6-wpa2/aes"}},
    };
    for (const Case& c : cases) {
        auto* edit = qobject_cast<QLineEdit*>(dialog.control(c.edit));
        QMenu* list = number_list(edit);
        ASSERT_NE(list, nullptr) << c.edit;
        EXPECT_EQ(list_opener(edit)->toolTip().toStdString(), "Choose a value");
        std::vector<std::string> entries;
        for (const QAction* a : list->actions()) entries.push_back(a->text().toStdString());
        EXPECT_EQ(entries, c.entries);
        // Choosing an entry puts just its number into the field: the last entry of wifi_mode,
        // "3-ap+station mode", must leave "3". Taking one character is enough as long as the
        // numbers have a single digit.
        list->actions().back()->trigger();
        EXPECT_EQ(dialog.text(c.edit), c.entries.back().substr(0, 1)) << "the number, in any language";
    }
}

TEST_F(English, TipsAndHelpSpeakEnglish)
{
    // Hovering needs controls that are on the screen, so the panel is opened first.
    dialog.command(idc::ext_panel);
    TipWindow& tip = dialog.behaviours().tip_window();
    for (int id : {idc::wifi_mode, idc::reconnect_mode, idc::ap_encryption, idc::erase_flash, idc::reset_rts,
                   idc::reset_esp, idc::reset_rtthread}) {
        // The mouse first leaves for the group box, and the tip must vanish. Otherwise the wait
        // for a visible tip could end at once on the previous control's tip, and the wrong text
        // would be checked.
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
            // heightForWidth is the height the text needs at the label's present width; a lower
            // label would cut off its last lines.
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
    // Hex{0x3f} is filled in as "3f". A Text argument carries both languages, and its English half
    // is used; a plain string argument goes in unchanged, even when it is Chinese inside an
    // English sentence.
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
    // Runs the event loop until a message box is the active modal widget. If none comes up within
    // the bound, this records a failure and the function returns null, so callers must check the
    // pointer before using it.
    EXPECT_TRUE(spin_until([&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

TEST_F(English, TheQuestionSpeaksEnglishAndDefaultsToNo)
{
    for (bool click_yes : {false, true}) {
        QString caption, text;
        // The timer has to be set before question() is called, as that call returns only once the
        // box is closed. The timer fires in the box's own event loop and clicks there. Capturing
        // by reference is sound because the locals outlive the call.
        QTimer::singleShot(0, [&] {
            QMessageBox* box = open_box();
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            QAbstractButton* no = box->button(QMessageBox::No);
            // defaultButton() returns a QPushButton and button() a QAbstractButton; the cast gives
            // both sides of the comparison the same type.
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), no);
            EXPECT_EQ(box->escapeButton(), no);
            (click_yes ? box->button(QMessageBox::Yes) : no)->click();
        });
        EXPECT_EQ(dialog.question(Message(text_send_unknown_image)), click_yes);
        EXPECT_EQ(caption.toStdString(), "Question");
        EXPECT_EQ(text.toStdString(), "Not a W600/W800 image. Send it anyway?");
    }
}

// "恢复出厂" asks in English before it touches the module, No the default;
// No starts no chain.
TEST_F(English, TheFactoryResetAsksInEnglish)
{
    // The list must hold the fixture's port before it can be opened. An enabled close button is
    // the sign that the port is open.
    fill_comlist(dialog);
    dialog.command(idc::open_port);
    ASSERT_TRUE(spin_until([&] { return dialog.is_enabled(idc::close_port); }));
    QString caption, text;
    // Set before the command, which stays inside the question until this callback has answered it.
    QTimer::singleShot(0, [&] {
        QMessageBox* box = open_box();
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
        box->button(QMessageBox::No)->click();
    });
    dialog.command(idc::factory_reset);
    EXPECT_EQ(caption.toStdString(), "Question");
    EXPECT_EQ(text.toStdString(), "Restoring the factory settings erases the module's whole configuration (SSID, "
                                  "keys...) and restarts it. Go on?");
    // After No, the command has returned with no chain running and the button still usable, so the
    // user can ask again.
    EXPECT_FALSE(conf_chain_running(dialog.console()));
    EXPECT_TRUE(dialog.is_enabled(idc::factory_reset));
    dialog.command(idc::close_port);
    // Waits for both buttons to change over, so that the port is closed before the fixture
    // destroys the dialog.
    EXPECT_TRUE(spin_until([&] { return dialog.is_enabled(idc::open_port) && !dialog.is_enabled(idc::close_port); }));
}

TEST_F(English, MessageBoxesSpeakEnglish)
{
    QString caption, text;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = open_box();
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        // accept() closes the box, which lets the message_box call below return; the texts are
        // copied before that.
        box->accept();
    });
    dialog.message_box(Message(box_open_failed));
    EXPECT_EQ(caption.toStdString(), "Error");
    EXPECT_EQ(text.toStdString(), "Cannot open the port!");
}
}  // namespace
