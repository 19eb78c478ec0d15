// The main dialog right after start-up: its controls, their initial states
// and the window size.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>

#include "conf/vt_conf.h"
#include "core/control_ids.h"
#include "core/control_table.h"
#include "gui/log_view.h"
#include "gui/rich_edit.h"
#include "gui_fixture.h"

namespace {
using StartupTest = GuiTest;

TEST_F(StartupTest, ReadyWithPanelsHiddenAtStartSize)
{
    EXPECT_EQ(dialog.text(idc::status), "就绪!");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Quellon串口调试工具 V1.1.1");
    // QWidget::size() leaves the window frame out, so the two sizes differ by it: 666 - 651 = 15
    // pixels across and 525 - 485 = 40 down.
    EXPECT_EQ(outer(), (WindowSize{666, 525}));
    EXPECT_EQ(dialog.size(), QSize(651, 485));
    EXPECT_FALSE(dialog.extension_shown());
    EXPECT_FALSE(dialog.network_shown());
    for (const ControlRow& c : main_dialog_controls()) {
        const bool in_panel = in_extension_panel(c.id) || in_network_panel(c.id);
        // isVisible() is true only while the dialog itself is on the screen too, so this also
        // needs the fixture's dialog to be shown.
        EXPECT_EQ(dialog.control(c.id)->isVisible(), !in_panel) << c.id;
    }
    // The window may be recorded some time after the dialog has come up, hence the polling. The
    // cast on the next line turns the dialog's address into that of its Window base before the two
    // pointers are compared.
    EXPECT_TRUE(spin_until([] { return update_check_window.load() != nullptr; }));
    EXPECT_EQ(update_check_window.load(), static_cast<Window*>(&dialog));
}

TEST_F(StartupTest, TheFirstStatusNamesTheSimulatedModuleThatTheRunScriptStarted)
{
    struct Case {
        const char* simulated;  // QUELLPORT_SIMULATED_PORT, nullptr for none
        const char* status;
    };
    // Of the four values only COM5 adds to the status; a device path, an empty value and an unset
    // variable leave the plain text.
    const Case cases[] = {
        {"COM5", "就绪! COM5是模拟的模块(quellport-sim)"},
        {"/dev/pts/3", "就绪!"},
        {"", "就绪!"},
        {nullptr, "就绪!"},
    };
    for (const Case& c : cases) {
        if (c.simulated)
            setenv("QUELLPORT_SIMULATED_PORT", c.simulated, 1);
        else
            unsetenv("QUELLPORT_SIMULATED_PORT");
        // The variable has to be set before the dialog is constructed, because the status is read
        // straight after; so each case builds a dialog of its own.
        MainDialog started{StartOptions{record_update_check}};
        EXPECT_EQ(started.text(idc::status), c.status) << (c.simulated ? c.simulated : "(unset)");
    }
    // setenv acts on the whole process: a value left behind would reach the dialogs of later
    // tests.
    unsetenv("QUELLPORT_SIMULATED_PORT");
}

// The command line's context menu chooses the echo and the two line ends;
// each choice is kept in section SEND and the next window starts with it.
TEST_F(StartupTest, TheSendOptionsAreChosenInTheCommandLinesMenuAndKept)
{
    // The configuration is opened by a relative name, so moving to a temporary folder gives this
    // test a file of its own. The old directory is restored at the end, before the folder's
    // destructor deletes the folder.
    QTemporaryDir folder;
    const QString was = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    {
        // The block ends the life of the QFile, which flushes and closes it; without that the
        // dialog could read an empty file.
        QFile conf("quellport.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // Each start value differs from the one chosen later, so a choice that does nothing is
        // noticed: echo goes from 0 to on, line_end from 1 (cr) to crlf, and quick_line_end from 3
        // (crlf) to none.
        conf.write("[SEND]\necho=0\nline_end=1\nquick_line_end=3\n");
    }
    // Opens the command line's menu and triggers the entry with this text,
    // in a submenu when one is named.
    const auto choose = [](MainDialog& d, const char* submenu, const char* entry) {
        QWidget* line = d.control(idc::command_line);
        // The timer is set before the signal is emitted, because the callback has to run from the
        // menu's own event loop while the emit below is still under way. It captures by reference,
        // so it must not outlive this call of choose.
        QTimer::singleShot(0, [&] {
            // A failed assertion in here leaves the callback only; the test itself goes on.
            ASSERT_TRUE(spin_until([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            for (QAction* a : menu->actions()) {
                QMenu* in = a->menu();
                // Without a submenu the top-level texts are compared. With one, the entry is
                // looked for only inside the submenu of that name, so a text that both line-end
                // menus hold cannot be triggered in the wrong one.
                if (!submenu && a->text() == QString::fromUtf8(entry)) a->trigger();
                if (submenu && in && a->text() == QString::fromUtf8(submenu))
                    for (QAction* b : in->actions())
                        if (b->text() == QString::fromUtf8(entry)) b->trigger();
            }
            // Triggering an action from code does not close a popup; closing it ends the menu's
            // loop and lets the emit return.
            menu->close();
        });
        // This is the signal a widget with the custom context menu policy emits on a right click,
        // with the position in the widget's own coordinates.
        emit line->customContextMenuRequested(QPoint(5, 5));
    };
    {
        // The first window is destroyed at the end of this block, so the next one can know the
        // choices only from what was kept.
        MainDialog started{StartOptions{record_update_check}};
        // A reference, not a copy: the checks after the choices see the changed values through it.
        ConsoleFront& front = started.console().front;
        EXPECT_FALSE(front.echo);
        EXPECT_EQ(front.command_end, LineEnd::cr);
        EXPECT_EQ(front.quick_end, LineEnd::crlf);
        choose(started, nullptr, "本地回显");
        choose(started, "命令行尾", "CR LF (\\r\\n)");
        choose(started, "快捷命令行尾", "无");
        EXPECT_TRUE(front.echo);
        EXPECT_EQ(front.command_end, LineEnd::crlf);
        EXPECT_EQ(front.quick_end, LineEnd::none);
    }
    MainDialog next{StartOptions{record_update_check}};
    EXPECT_TRUE(next.console().front.echo);
    EXPECT_EQ(next.console().front.command_end, LineEnd::crlf);
    EXPECT_EQ(next.console().front.quick_end, LineEnd::none);
    QDir::setCurrent(was);
}

TEST_F(StartupTest, TheLogAndHexSwitchesComeBackAsTheyWereLeft)
{
    QTemporaryDir folder;
    const QString was = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    {
        QFile conf("quellport.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[VIEW]\nsave_log=1\nappend_log=0\ncolour_log=1\nhex_show=0\nhex_send=1\n");
    }
    struct Case {
        int id;
        const char* key;
        bool at_start;
    };
    const Case cases[] = {
        {idc::save_log, "save_log", true},     {idc::append_log, "append_log", false},
        {idc::colour_log, "colour_log", true}, {idc::hex_show, "hex_show", false},
        {idc::hex_send, "hex_send", true},
    };
    {
        MainDialog started{StartOptions{record_update_check}};
        for (const Case& c : cases) {
            EXPECT_EQ(started.check_state(c.id) == BST_CHECKED, c.at_start) << c.key;
            // setChecked emits toggled but not clicked, so keeping the state cannot depend on a
            // real click.
            qobject_cast<QAbstractButton*>(started.control(c.id))->setChecked(!c.at_start);
        }
    }
    MainDialog next{StartOptions{record_update_check}};
    for (const Case& c : cases) {
        // Starting from -1, a key that was never read cannot pass for a switch that is off.
        int value = -1;
        EXPECT_EQ(vt_conf_get_key_4int("quellport.conf", "VIEW", c.key, &value), 0) << c.key;
        // The file must hold the opposite of the start: save_log began as 1 and is now 0,
        // append_log began as 0 and is now 1.
        EXPECT_EQ(value, c.at_start ? 0 : 1) << c.key;
        EXPECT_EQ(next.check_state(c.id) == BST_CHECKED, !c.at_start) << c.key;
    }
    QDir::setCurrent(was);
}

TEST_F(StartupTest, ShippedSwitchesAreTheDefaultsOfAFreshWindow)
{
    for (const char* key : {"save_log", "append_log", "colour_log", "hex_show", "hex_send"}) {
        int value = -1;
        // QUELLPORT_SOURCE_DIR must be a string literal, since it is joined to the file name at
        // compile time.
        EXPECT_EQ(vt_conf_get_key_4int(QUELLPORT_SOURCE_DIR "/quellport.conf", "VIEW", key, &value), 0) << key;
        EXPECT_EQ(value, 0) << key;
    }
}

TEST_F(StartupTest, BrokenPipesAndFileSizeLimitsAreNoSignalsToDieOf)
{
    // A closed peer socket and a log at the file-size limit are write
    // errors that the program handles; their signals would end it.
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        struct sigaction now {};
        // With no new action given, sigaction only reports the current one. While the signals are
        // ignored, the failing writes return EPIPE and EFBIG instead.
        ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << strsignal(sig);
    }
}

TEST_F(StartupTest, OnlyTheIdleButtonsAreDisabled)
{
    const std::set<int> disabled = {40002, 40003, 40004, 40005, 40107, 40108};
    for (const ControlRow& c : main_dialog_controls())
        if (c.id != 0) {
            // This checks both directions: a listed control that is enabled fails, and so does an
            // unlisted one that is disabled.
            EXPECT_EQ(dialog.is_enabled(c.id), !disabled.count(c.id)) << c.id;
        }
}

TEST_F(StartupTest, EveryIdOnceWithItsKindAndCaption)
{
    std::set<int> ids;
    int unnamed = 0;
    for (const ControlRow& c : main_dialog_controls()) {
        if (c.id == 0) ++unnamed;
        else EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    }
    EXPECT_EQ(unnamed, 1);
    // Together with the lowest and highest id this proves that there are no gaps: 40129 - 40000 +
    // 1 = 130 different ids.
    EXPECT_EQ(ids.size(), 130u);
    EXPECT_EQ(*ids.begin(), 40000);
    EXPECT_EQ(*ids.rbegin(), 40129);

    struct Case {
        int id;
        const char* kind;
        std::string caption;
    };
    const Case cases[] = {
        {0, "QLabel", "选择串口："},       {40000, "QComboBox", "COM201"},
        {40001, "QPushButton", "打开串口"}, {40019, "QCheckBox", "RT-Thread"},
        {40008, "LogView", ""},            {40009, "RichEdit", ""},
        {40010, "QLabel", "就绪!"},         {40023, "QGroupBox", "状态信息"},
        {40027, "QLabel", "           WiFi 模式："},
        {40046, "QLineEdit", ""},          {40057, "QLineEdit", ""},
        {40045, "QPushButton", "<="},      {40097, "QGroupBox", "TCP/IP网络调试助手"},
        {40115, "LogView", ""},            {40114, "RichEdit", ""},
        {40117, "QLabel", "0"},            {40118, "QLabel", "0"},
        {40120, "QLabel", ""},             {40126, "QCheckBox", "连接后自动发送"},
    };
    for (const Case& c : cases) {
        QWidget* w = dialog.control(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        // className() gives the exact class only if that class has the Q_OBJECT macro; without it
        // LogView and RichEdit would report the name of their base.
        EXPECT_STREQ(w->metaObject()->className(), c.kind) << c.id;
        if (c.id != 0) {
            EXPECT_EQ(dialog.text(c.id), c.caption) << c.id;
        }
    }
    EXPECT_TRUE(get<QPushButton>(40003)->isFlat());
    EXPECT_TRUE(get<QLineEdit>(40057)->isReadOnly());
    EXPECT_TRUE(get<QLineEdit>(40058)->isReadOnly());
    for (int id : {40008, 40115}) {  // read-only views
        // The panel's command is given before and after the typing, so both views are tried with
        // the panel in the same state. A hidden view could not take the focus.
        dialog.command(idc::net_panel);
        QWidget* view = dialog.control(id);
        view->setFocus();
        QTest::keyClicks(view, "typed");
        EXPECT_EQ(dialog.text(id), "") << id;
        dialog.command(idc::net_panel);
    }
    EXPECT_FALSE(get<RichEdit>(40114)->isReadOnly());
    EXPECT_EQ(get<LogView>(40008)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(get<LogView>(40008)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(get<RichEdit>(40009)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(StartupTest, DigitEditsTakeOnlyDigits)
{
    auto* edit = get<QLineEdit>(idc::wifi_mode);
    // The field lies in the extension panel, which has to be open before the field can take the
    // focus.
    dialog.command(idc::ext_panel);
    edit->setFocus();
    // Keys are refused one by one, not the whole entry: the a and the minus are dropped while 1, 2
    // and 3 stay.
    QTest::keyClicks(edit, "1a2-3");
    EXPECT_EQ(dialog.text(idc::wifi_mode), "123");
}

TEST_F(StartupTest, TopBarKeepsItsDialogUnitRectangles)
{
    // As an example, the port list's 13 units give 13 * 13 / 8 = 21.125, so 21 pixels, and a
    // button of 14 units gives 22.75, so 23.
    struct Case {
        int id;
        QRect pixels;
    };
    // x * 6 / 4 and y * 13 / 8, rounded to the nearest pixel.
    // The port list's field is 13 units high; its open list is not part of it.
    const Case cases[] = {
        {0, {9, 16, 62, 15}},        {40000, {71, 13, 72, 21}},  {40001, {153, 11, 72, 26}},
        {40002, {234, 11, 72, 26}},  {40003, {401, 11, 72, 26}}, {40004, {483, 11, 72, 26}},
        {40005, {567, 11, 72, 26}},  {40006, {11, 50, 66, 13}},  {40007, {81, 50, 66, 13}},
        {40016, {153, 50, 72, 13}},  {40018, {225, 50, 77, 13}}, {40017, {308, 50, 78, 13}},
        {40129, {396, 50, 74, 13}},  {40128, {476, 50, 42, 13}}, {40127, {522, 50, 38, 13}},
        {40019, {567, 50, 77, 13}},  {40011, {11, 75, 72, 23}},  {40012, {93, 75, 72, 23}},
        {40014, {177, 75, 72, 23}},  {40068, {318, 75, 72, 23}}, {40020, {401, 75, 72, 23}},
        {40015, {483, 75, 72, 23}},  {40013, {567, 75, 72, 23}},
    };
    // A control added to the top bar without a rectangle here fails on the count, as the loops
    // below go through the cases only.
    EXPECT_EQ(top_bar_placements().size(), std::size(cases));
    for (const Case& c : cases) EXPECT_EQ(dialog.control(c.id)->geometry(), c.pixels) << c.id;
    // Opening both panels changes the window, yet must not move or resize anything in the top bar,
    // so the rectangles are compared again.
    dialog.command(idc::ext_panel);
    dialog.command(idc::net_panel);
    for (const Case& c : cases) EXPECT_EQ(dialog.control(c.id)->geometry(), c.pixels) << c.id;
}

TEST_F(StartupTest, ConsoleFontsAndBackground)
{
    // Heights 14 and 18 are line heights: the largest font whose line fits.
    struct Case {
        int id, line;
    };
    for (Case c : {Case{idc::log_view, 14}, Case{idc::command_line, 18}}) {
        QWidget* w = dialog.control(c.id);
        EXPECT_LE(QFontMetrics(w->font()).height(), c.line) << c.id;
        // One pixel more must no longer fit, which together with the check above makes the size
        // the largest possible. The font has to be set in pixels, since pixelSize() is -1 for one
        // set in points.
        QFont larger = w->font();
        larger.setPixelSize(larger.pixelSize() + 1);
        EXPECT_GT(QFontMetrics(larger).height(), c.line) << c.id;
        EXPECT_EQ(w->font().weight(), QFont::Weight(500)) << c.id;
        // families() lists what was asked for, not the font the system found, so this holds even
        // where consolas is not installed.
        EXPECT_EQ(w->font().families().value(0), "consolas") << c.id;
        EXPECT_EQ(w->palette().color(QPalette::Base), QColor(199, 237, 204)) << c.id;
    }
}
}  // namespace

namespace {
TEST_F(StartupTest, TopBarCaptionsFitTheirRectangles)
{
    for (const Placement& p : top_bar_placements()) {
        QWidget* w = dialog.control(p.id);
        QString text;
        // The whole width is the room of a label; check boxes and push buttons get less below. A
        // control of another kind, such as the port list, keeps an empty text and passes with a
        // width of 0.
        int room = w->width();
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(box);
            opt.text = box->text();
            // The style knows what the indicator and its spacing take up; the contents rectangle
            // is what remains for the caption.
            room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box).width();
            text = box->text();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            room -= 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin);
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
        }
        EXPECT_LE(w->fontMetrics().horizontalAdvance(text), room) << p.id << " " << text.toStdString();
    }
}
}  // namespace
