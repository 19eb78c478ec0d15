// Behaviours of single controls: tool tips, the check boxes that switch an
// edit, the keys of the log view and the command line, the port list.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <string>
#include <vector>

#include "gui/control_behaviours.h"
#include "gui/field_aids.h"
#include "core/control_ids.h"
#include "gui/rich_edit.h"
#include "gui_fixture.h"
#include "tests/conf/key_file_fixture.h"

namespace {
using BehavioursTest = GuiTest;

// The configuration edits explain their codes, the download's options
// what each does and when to choose it (the lines of the reset, the
// command sent, what is erased).
TEST_F(BehavioursTest, ConfigurationEditsAndDownloadOptionsShowTheirTipsAfterTheInitialDelay)
{
    struct Case {
        int control;
        std::vector<const char*> says;  // the whole tip, or parts of it
        bool whole;
    };
    // The three reset options share this sentence on which command wins when several are ticked,
    // so the tip of each must contain it.
    const char* order = "都不勾选时发送\"AT+Z\"；同时勾选时依次以RT-Thread、ESP、RTS为准。";
    const Case cases[] = {
        {idc::wifi_mode, {"0-station模式，2-softap模式，3-ap+station模式"}, true},
        {idc::reconnect_mode, {"0-自动工作模式(自动重连)，1-命令工作模式(不自动重连)"}, true},
        {idc::ap_encryption, {"0-open，1-wep64，2-wep128，3-wpa/tkip，4-wpa/aes，5-wpa2/tkip，6-wpa2/aes"}, true},
        {idc::erase_flash, {"擦除整块FLASH", "只有.fls固件先擦除secboot", "适用于"}, false},
        {idc::reset_rts, {"DTR和RTS线复位", "RTS拉住BOOT脚", "每次打开串口都先清除DTR和RTS", "适用于", order}, false},
        {idc::reset_esp, {"\"AT+RST\"", "适用于", order}, false},
        {idc::reset_rtthread, {"\"reboot\"", "RT-Thread", "适用于", order}, false},
    };
    dialog.command(idc::ext_panel);
    TipWindow& tip = dialog.behaviours().tip_window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget* control = dialog.control(c.control);
        // The mouse first goes to a neutral control and the old tip must vanish. Otherwise the
        // wait below could be met by the tip of the previous case.
        QTest::mouseMove(dialog.control(idc::group_quick), {5, 5});
        ASSERT_TRUE(spin_until([&] { return !tip.isVisible(); }));
        QElapsedTimer clock;
        clock.start();
        QTest::mouseMove(control, control->rect().center());
        ASSERT_TRUE(spin_until([&] { return tip.isVisible(); }));
        // A lower bound only: the tip must not appear at once, while a slow machine may show it
        // later without failing the test.
        EXPECT_GE(clock.elapsed(), 100);
        if (c.whole) EXPECT_EQ(tip.text().toStdString(), c.says.front());
        for (const char* part : c.says) EXPECT_TRUE(tip.text().contains(QString::fromUtf8(part))) << part;
        EXPECT_LE(tip.width(), TipWindow::max_width);
        EXPECT_TRUE(dialog.behaviours().tip_hide_timer().isActive());
        // The hide timer runs from the moment the tip is up and would take it away after ten
        // seconds, even with the mouse at rest.
        EXPECT_EQ(dialog.behaviours().tip_hide_timer().interval(), 10000);
    }
}

// Leaving the control must hide the tip well before the hide timer would do so.
TEST_F(BehavioursTest, TipLeavesWithTheMouse)
{
    dialog.command(idc::ext_panel);
    QWidget* edit = dialog.control(idc::ap_encryption);
    TipWindow& tip = dialog.behaviours().tip_window();
    // The cursor may still rest where an earlier test left it: a move to
    // the same point is no move.
    QTest::mouseMove(dialog.control(idc::log_view), {20, 20});
    QTest::mouseMove(edit, edit->rect().center());
    ASSERT_TRUE(spin_until([&] { return tip.isVisible(); }));
    QTest::mouseMove(dialog.control(idc::log_view), {20, 20});
    EXPECT_TRUE(spin_until([&] { return !tip.isVisible(); }));
}

TEST(TipWindow, WrapsLongTextsAtItsMaximumWidth)
{
    // The tip window is tested without the dialog, so its size depends on the text alone.
    TipWindow tip;
    tip.show_text("short", {0, 0});
    const int one_line = tip.height();
    EXPECT_LT(tip.width(), TipWindow::max_width);
    // The repeated text is far wider than the maximum, so the window must take exactly that width
    // and grow in height; the short text above stays below it on one line.
    tip.show_text(QString("0-open，1-wep64，").repeated(12), {0, 0});
    EXPECT_EQ(tip.width(), TipWindow::max_width);
    EXPECT_GT(tip.height(), one_line);
}

// A long tip near any edge or corner of the screen stays whole on it, and
// never covers the cursor it belongs to.
TEST(TipWindow, StaysOnTheScreenAtItsEdges)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QString text = QString("0-open，1-wep64，").repeated(12);
    struct Case {
        const char* where;
        QPoint cursor;
    };
    // Three pixels from the right or bottom edge there is no room for the tip on that side of the
    // cursor. The top left corner is the opposite case, where it may not be moved up or left.
    const Case cases[] = {
        {"middle", room.center()},
        {"right edge", {room.right() - 3, room.center().y()}},
        {"bottom edge", {room.center().x(), room.bottom() - 3}},
        {"bottom right corner", room.bottomRight() - QPoint(3, 3)},
        {"top left corner", room.topLeft()},
    };
    TipWindow tip;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        tip.show_text(text, c.cursor);
        const QRect shown = tip.frameGeometry();
        EXPECT_TRUE(room.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                          << shown.height();
        // Together with the check above this rules out the simple answer at the bottom right
        // corner: pushing the tip back until it fits would lay it over the cursor.
        EXPECT_FALSE(shown.contains(c.cursor));
        EXPECT_LE(tip.width(), TipWindow::max_width);
    }
}

// The keys show as dots until their eye is switched on; the window's
// operations (and so the chains) read and fill the key itself either way.
TEST_F(BehavioursTest, KeysAreHiddenUntilTheirEyeShowsThem)
{
    dialog.command(idc::ext_panel);
    // Both keys go through the same steps: written by the program, typed into, shown by the eye,
    // written while shown, and hidden again. The text read from the window must be the real one at
    // every stage.
    for (int id : {idc::sta_password, idc::ap_password}) {
        SCOPED_TRACE(id);
        auto* edit = get<QLineEdit>(id);
        QAction* eye = key_eye(edit);
        ASSERT_NE(eye, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(eye->isChecked());
        EXPECT_EQ(eye->toolTip().toStdString(), "显示密码");
        dialog.set_text(id, "pass word");
        // displayText is what the user sees and text is what the operations read; hidden, the two
        // must differ.
        EXPECT_NE(edit->displayText(), "pass word");
        EXPECT_EQ(dialog.text(id), "pass word");
        edit->setFocus();
        // Puts the cursor behind the text without selecting it, so that "42" is appended and does
        // not replace the key.
        edit->end(false);
        QTest::keyClicks(edit, "42");
        EXPECT_EQ(dialog.text(id), "pass word42") << "typed into the hidden key";

        eye->trigger();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(edit->displayText(), "pass word42");
        EXPECT_EQ(eye->toolTip().toStdString(), "隐藏密码");
        // Written while the key is visible, so the last check below shows that hiding it changes
        // the echo mode and not the content.
        dialog.set_text(id, "shown key");
        EXPECT_EQ(dialog.text(id), "shown key");

        eye->trigger();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog.text(id), "shown key");
    }
    EXPECT_EQ(key_eye(get<QLineEdit>(idc::sta_ssid)), nullptr) << "only the keys are hidden";
}

// The numeric fields list what their numbers mean; a choice writes the
// number, which is what the field holds and the window reads. The list
// ticks the field's number; any other number can still be typed.
TEST_F(BehavioursTest, NumericFieldsOfferTheMeaningsOfTheirNumbers)
{
    // `pick` is an index into the entries and `number` the text the field must hold afterwards;
    // the two need not be equal.
    struct Case {
        int edit;
        std::vector<std::string> entries;
        int pick;  // the entry chosen
        const char* number;
    };
    // The Wi-Fi modes have no entry for 1, so the entry at index 2 stands for 3. Writing the index
    // into the field instead of the number would fail there.
    const Case cases[] = {
        {idc::wifi_mode, {"0-station模式", "2-softap模式", "3-ap+station模式"}, 2, "3"},
        {idc::reconnect_mode, {"0-自动工作模式(自动重连)", "1-命令工作模式(不自动重连)"}, 1, "1"},
        {idc::ap_encryption,
         {"0-open(不加密)", "1-wep64", "2-wep128", "3-wpa/tkip", "4-wpa/aes", "5-wpa2/tkip", "6-wpa2/aes"},
         6,
         "6"},
    };
    dialog.command(idc::ext_panel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        auto* edit = get<QLineEdit>(c.edit);
        QAction* opener = list_opener(edit);
        QMenu* list = number_list(edit);
        ASSERT_NE(opener, nullptr);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(opener->toolTip().toStdString(), "选择取值");
        std::vector<std::string> entries;
        for (const QAction* a : list->actions()) entries.push_back(a->text().toStdString());
        EXPECT_EQ(entries, c.entries);

        // In all three lists 0 is the first entry, so action 0 is the one that must be ticked when
        // the list opens.
        dialog.set_text(c.edit, "0");
        opener->trigger();
        ASSERT_TRUE(spin_until([&] { return list->isVisible(); }));
        EXPECT_TRUE(list->actions()[0]->isChecked()) << "the field's number is ticked";
        list->actions()[c.pick]->trigger();
        // Triggering the action from the program does not close the menu as a click would, so it
        // is closed by hand before the next opening is waited for.
        list->hide();
        EXPECT_EQ(dialog.text(c.edit), c.number);
        EXPECT_EQ(edit->displayText().toStdString(), c.number) << "the field shows the number";

        // A number without an entry ticks none.
        dialog.set_text(c.edit, "9");
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(spin_until([&] { return list->isVisible(); })) << "Alt+Down opens the list";
        // The entry ticked earlier must have lost its mark: the ticks follow the field's present
        // text, not the last choice made from the list.
        for (const QAction* a : list->actions()) EXPECT_FALSE(a->isChecked()) << a->text().toStdString();
        list->hide();
        // Opening the list and leaving it without a choice must not replace a number it does not
        // know.
        EXPECT_EQ(dialog.text(c.edit), "9");
    }
    EXPECT_EQ(number_list(get<QLineEdit>(idc::ap_channel)), nullptr) << "a channel is only a number";
}

struct Switch {
    int box, edit;
    bool in_extension;
};
// Pairs of a check box and the edit it switches. Two lie in the extension and two in the network
// panel, so the tests over this table open both panels first.
constexpr Switch switches[] = {
    {idc::auto_server, idc::auto_address, true},
    {idc::auto_udp, idc::auto_timeout, true},
    {idc::net_server, idc::net_address, false},
    {idc::net_udp, idc::net_timeout, false},
};

// A click on a cleared box disables its edit and a click on a ticked one enables it. Both
// directions are clicked, which leaves each pair as it began.
TEST_F(BehavioursTest, ClickSwitchesTheEditByTheStateBeforeIt)
{
    dialog.command(idc::ext_panel);
    dialog.command(idc::net_panel);
    for (const Switch& s : switches) {
        auto* box = get<QCheckBox>(s.box);
        QWidget* edit = dialog.control(s.edit);
        ASSERT_TRUE(edit->isEnabled()) << s.edit << " starts enabled";
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        EXPECT_TRUE(box->isChecked());
        EXPECT_FALSE(edit->isEnabled()) << s.box << ": ticking disables";
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        EXPECT_FALSE(box->isChecked());
        EXPECT_TRUE(edit->isEnabled()) << s.box << ": clearing enables";
    }
}

// A check box toggles when the button is released over it, but the edit is switched for the press
// as well. So a press that is dragged away ends in a state a full click never gives: box ticked,
// edit enabled.
TEST_F(BehavioursTest, ReleaseOutsideATickedBoxKeepsItTickedAndEnablesTheEdit)
{
    dialog.command(idc::net_panel);
    auto* box = get<QCheckBox>(idc::net_udp);
    QWidget* edit = dialog.control(idc::net_timeout);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_FALSE(edit->isEnabled());
    QTest::mousePress(box, Qt::LeftButton, {}, box->rect().center());
    // Forty pixels beyond the bottom right corner lie outside the box, so Qt drops the click and
    // the tick stays.
    QTest::mouseRelease(box, Qt::LeftButton, {}, box->rect().bottomRight() + QPoint(40, 40));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(edit->isEnabled());
}

// Only the mouse switches the edit. Ticking by the program and toggling by the space bar change
// the box and leave the edit enabled.
TEST_F(BehavioursTest, ProgramAndKeyboardLeaveTheEditAlone)
{
    dialog.command(idc::ext_panel);
    dialog.command(idc::net_panel);
    for (const Switch& s : switches) {
        auto* box = get<QCheckBox>(s.box);
        dialog.set_check(s.box, 1);
        EXPECT_EQ(dialog.check_state(s.box), BST_CHECKED);
        // The key goes to the focused box, which the program has just ticked, so space must clear
        // it.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_FALSE(box->isChecked()) << s.box << ": space toggles the box";
        EXPECT_TRUE(dialog.control(s.edit)->isEnabled()) << s.edit;
    }
}

TEST_F(BehavioursTest, EscDoesNothingInTheLogViewAndTheCommandLine)
{
    // Gives the log some text, so that an Esc which cleared the view would be noticed at the end.
    dialog.append(idc::log_view, "line\n");
    for (int id : {idc::log_view, idc::command_line}) {
        QWidget* w = dialog.control(id);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible()) << id;
    }
    EXPECT_EQ(dialog.text(idc::log_view), "line\n");
}

// A QDialog by default closes on Esc and clicks its default button on Enter; neither may end the
// program while a button has the focus.
TEST_F(BehavioursTest, EnterAndEscDoNotCloseTheDialog)
{
    QWidget* button = dialog.control(idc::clear_view);
    button->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(button, key);
    EXPECT_TRUE(dialog.isVisible());
}

// Return and the keypad's Enter arrive as different keys, and neither may leave a line break in
// the text.
TEST_F(BehavioursTest, CommandLineStaysOneLine)
{
    QWidget* line = dialog.control(idc::command_line);
    line->setFocus();
    QTest::keyClicks(line, "AT+Z");
    QTest::keyClick(line, Qt::Key_Return);
    QTest::keyClick(line, Qt::Key_Enter);
    EXPECT_EQ(dialog.text(idc::command_line).find('\n'), std::string::npos);
}

TEST_F(BehavioursTest, PortListIsSortedAndShowsTheDeviceOfTheSelectedEntry)
{
    // The entries are added out of order on purpose, so the order checked below must come from the
    // list itself.
    dialog.port_list_reset(idc::port_list);
    dialog.port_list_add(idc::port_list, "COM3", "/dev/ttyS2");
    dialog.port_list_add(idc::port_list, "COM101", "/dev/ttyUSB0");
    dialog.port_list_add(idc::port_list, "COM2", "/dev/ttyS1");
    dialog.port_list_select_first(idc::port_list);
    auto* list = get<QComboBox>(idc::port_list);
    ASSERT_EQ(list->count(), 3);
    // The names are sorted as text, not by number: COM101 comes before COM2 because '1' is less
    // than '2'.
    EXPECT_EQ(list->itemText(0), "COM101");
    EXPECT_EQ(list->itemText(1), "COM2");
    EXPECT_EQ(list->itemText(2), "COM3");
    EXPECT_EQ(dialog.text(idc::port_list), "COM101");
    EXPECT_EQ(list->toolTip(), "/dev/ttyUSB0");
    // Sorting must keep each device with its name: index 2 is COM3, the entry that was added
    // first.
    list->setCurrentIndex(2);
    EXPECT_EQ(list->toolTip(), "/dev/ttyS2");
    EXPECT_TRUE(dialog.port_list_select_entry(idc::port_list, "COM2"));
    EXPECT_EQ(dialog.text(idc::port_list), "COM2");
    EXPECT_EQ(list->toolTip(), "/dev/ttyS1");
    // Only a whole name selects. "COM20" begins with the entry COM2 and "COM" is the beginning of
    // all three, yet both are refused and the selection stays where it was.
    EXPECT_FALSE(dialog.port_list_select_entry(idc::port_list, "COM20"));
    EXPECT_FALSE(dialog.port_list_select_entry(idc::port_list, "COM"));
    EXPECT_EQ(dialog.text(idc::port_list), "COM2");
    dialog.port_list_reset(idc::port_list);
    EXPECT_EQ(dialog.text(idc::port_list), "");
}
}  // namespace

namespace {
// The list is filled anew when it is pressed, so a port plugged in or removed since the last look
// is seen without a button of its own.
TEST_F(BehavioursTest, PressOnThePortListRefillsItWithTheFirstEntrySelected)
{
    PtyPort usb("ttyUSB0");
    dialog.port_list_reset(idc::port_list);
    // Two entries that match no device, the second one selected: after the press both must be gone
    // and the selection back on the first entry.
    dialog.port_list_add(idc::port_list, "COM7", "gone");
    dialog.port_list_add(idc::port_list, "COM8", "gone too");
    auto* list = get<QComboBox>(idc::port_list);
    list->setCurrentIndex(1);
    // A press without a release, as the refill has to be done by the time the list opens.
    QTest::mousePress(list, Qt::LeftButton, {}, list->rect().center());
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(dialog.text(idc::port_list), "COM101");
    // The tip must lead to the port made for this test; the name COM101 alone would not show that.
    EXPECT_NE(list->toolTip().toStdString().find(usb.link()), std::string::npos) << list->toolTip().toStdString();
    QTest::keyClick(list, Qt::Key_Escape);  // closes the opened list
}
}  // namespace

namespace {
TEST_F(BehavioursTest, CommandLineWalksAndSearchesTheKeptHistory)
{
    const std::string heading = "# quellport command history, oldest first\n";
    TempFolder folder;
    const std::string file = folder.file("quellport.history");
    // The history must exist before it is handed over below, as the first Up already expects its
    // last line.
    write_file(file, heading + "AT+CWLAP\nAT+GMR\nAT+CWMODE=1\n");
    dialog.behaviours().keep_command_history(file.c_str());
    QWidget* line = dialog.control(idc::command_line);
    line->setFocus();
    auto shown = [&] { return dialog.text(idc::command_line); };

    // Up goes from the newest command to older ones and Down comes back; Down past the newest
    // gives the empty line that was there before.
    for (auto [key, expected] : {std::pair{Qt::Key_Up, "AT+CWMODE=1"}, {Qt::Key_Up, "AT+GMR"},
                                 {Qt::Key_Down, "AT+CWMODE=1"}, {Qt::Key_Down, ""}}) {
        QTest::keyClick(line, key);
        EXPECT_EQ(shown(), expected);
    }

    // The search writes its prompt into the status line. A known text is put there first, so that
    // its return can be checked.
    dialog.set_text(idc::status, "就绪!");
    // An unfinished command: the search replaces it in the line and Esc must bring it back.
    QTest::keyClicks(line, "half");
    QTest::keyClick(line, Qt::Key_R, Qt::ControlModifier);
    // AT+CWLAP and AT+CWMODE=1 both contain "CW"; the newer one is shown first.
    QTest::keyClicks(line, "CW");
    EXPECT_EQ(shown(), "AT+CWMODE=1");
    EXPECT_EQ(dialog.text(idc::status), "历史搜索：CW（Ctrl+R 更早的，Enter 取用，Esc 取消）");
    // Ctrl+R again goes on to older matches, passing over AT+GMR, which does not contain the text.
    QTest::keyClick(line, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(shown(), "AT+CWLAP");
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(shown(), "half");
    EXPECT_EQ(dialog.text(idc::status), "就绪!");

    QTest::keyClick(line, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClicks(line, "GMX");
    EXPECT_EQ(dialog.text(idc::status), "历史搜索：GMX（无匹配）");
    // Backspace shortens the searched text from "GMX" to "GM", which finds AT+GMR again. Return
    // then takes the match into the line and ends the search without sending it.
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(shown(), "AT+GMR");
    EXPECT_EQ(dialog.text(idc::status), "就绪!");

    // The line taken is sent by the next Enter and kept as the newest.
    dialog.set_check(idc::save_log, 0);
    dialog.command(idc::open_port);
    // The port is not open as soon as the command returns, so the test waits for the link; an
    // Enter before that would have no port to go to.
    ASSERT_TRUE(spin_until([this] { return dialog.console().front.open_link() != nullptr; }));
    QTest::keyClick(line, Qt::Key_Return);
    // Seven bytes: the six of the command and the carriage return that ends it.
    EXPECT_EQ(port.receive(7), "AT+GMR\r");
    // AT+GMR is added at the end although it already stands further up: an older copy is neither
    // moved nor removed.
    EXPECT_EQ(read_file(file), heading + "AT+CWLAP\nAT+GMR\nAT+CWMODE=1\nAT+GMR\n");
    QTest::keyClick(line, Qt::Key_Up);
    EXPECT_EQ(shown(), "AT+GMR");
    QTest::keyClick(line, Qt::Key_Up);
    EXPECT_EQ(shown(), "AT+CWMODE=1") << "the last command and the newest line are one";
    dialog.command(idc::close_port);
    // The link must be gone before the test returns and its folder and port are taken down.
    ASSERT_TRUE(spin_until([this] { return dialog.console().front.open_link() == nullptr; }));
}
}  // namespace
