// The console's status texts and boxes in the real dialog, in the language
// chosen at its start, whatever the locale: the port opens and closes, a
// port that another program holds or that has vanished says why, and the
// status line the command line's search covered comes back as it was.
// Built once with the window in Chinese and once in English, each run under
// LANG=zh_CN.UTF-8 and en_US.UTF-8.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/control_ids.h"
#include "gui/translation.h"
#include "serial/port_diagnosis.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/port_holder.h"

namespace {
class ConsoleMessages : public GuiTest {
protected:
    void SetUp() override { dialog.set_check(idc::save_log, 0); }
    bool status_is(const std::string& text)
    {
        return spin_until([&] { return dialog.text(idc::status) == text; });
    }
};

// The text of the language the dialog was started in.
std::string in_shown(const std::string& zh, const std::string& en)
{
    return shown_language() == Language::en ? en : zh;
}

// Presses "打开串口" on a port that does not open; the text of the box it
// shows, closed with OK.
std::string box_of_failed_open(MainDialog& dialog)
{
    std::string text;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !text.empty()) return;
        text = box->text().toStdString();
        box->accept();
    });
    watch.start(5);
    dialog.command(idc::open_port);
    EXPECT_TRUE(spin_until([&] { return !text.empty() && !dialog.console().monitor_thread_alive->load(); }));
    return text;
}

TEST_F(ConsoleMessages, OpenAndCloseAreSaidInTheDialogsLanguage)
{
    dialog.command(idc::open_port);
    EXPECT_TRUE(status_is(in_shown("已打开串口！", "Port opened!"))) << dialog.text(idc::status);
    dialog.command(idc::close_port);
    EXPECT_TRUE(status_is(in_shown("串口已关闭！", "Port closed!"))) << dialog.text(idc::status);
    ASSERT_TRUE(spin_until([&] { return !dialog.console().monitor_thread_alive->load(); }));
}

TEST_F(ConsoleMessages, APortThatDoesNotOpenSaysWhyInTheDialogsLanguage)
{
    std::unique_ptr<PortHolder> holder;
    std::string gone;
    const auto hold = [&](const char* program) {
        holder.reset();  // one holder at a time: the next one takes the lock
        holder = std::make_unique<PortHolder>(port.link(), program);
        ASSERT_TRUE(holder->holding());
    };
    const auto held_by = [&](const char* program) {
        return std::string(program) + " (PID " + std::to_string(holder->pid()) + ")";
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<std::string()> zh, en;
    };
    // The port goes last: it does not come back.
    const Case cases[] = {
        {"held by a terminal program", [&] { hold("minicom"); },
         [&] { return "串口已被其他程序占用: " + held_by("minicom"); },
         [&] { return "The port is held by another program: " + held_by("minicom"); }},
        {"held by ModemManager", [&] { hold("ModemManager"); },
         [&] {
             return "串口已被其他程序占用: " + held_by("ModemManager") +
                    "，ModemManager（调制解调器管理程序）会抢占USB串口，停止它：sudo systemctl stop ModemManager";
         },
         [&] {
             return "The port is held by another program: " + held_by("ModemManager") +
                    "; ModemManager (the modem manager) takes USB serial adapters; stop it: sudo systemctl stop "
                    "ModemManager";
         }},
        {"vanished",
         [&] {
             holder.reset();
             gone = port.unplug_for_good();
         },
         [&] { return "串口设备已消失: " + port.link() + " -> " + gone; },
         [&] { return "The port's device has vanished: " + port.link() + " -> " + gone; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_EQ(box_of_failed_open(dialog), in_shown("串口打开失败！", "Cannot open the port!"));
        EXPECT_EQ(dialog.text(idc::status), in_shown(c.zh(), c.en()));
    }
}

// The diagnoses the test cannot arrange here (another user, a braille
// display's program), as the dialog shows them.
TEST_F(ConsoleMessages, EveryDiagnosisIsInTheDialogsLanguage)
{
    PortDiagnosis join, shut_out, brltty;
    join.trouble = shut_out.trouble = PortTrouble::no_permission;
    join.entry = shut_out.entry = "/dev/ttyUSB0";
    join.group = shut_out.group = "dialout";
    shut_out.in_group = true;
    brltty.trouble = PortTrouble::busy;
    brltty.holder = "brltty (PID 9)";
    brltty.grabber = PortGrabber::brltty;
    const struct {
        const PortDiagnosis& diagnosis;
        const char* zh;
        const char* en;
    } cases[] = {
        {join, "没有权限打开串口设备 /dev/ttyUSB0，设备属于用户组 dialout，加入该组：sudo adduser $USER dialout，然后重新登录",
         "No permission to open the port's device /dev/ttyUSB0, it belongs to the group dialout; join it: sudo adduser "
         "$USER dialout, then log in again"},
        {shut_out, "没有权限打开串口设备 /dev/ttyUSB0，用户组 dialout 也没有读写权限",
         "No permission to open the port's device /dev/ttyUSB0, the group dialout has no read and write access either"},
        {brltty,
         "串口已被其他程序占用: brltty (PID 9)，brltty（盲文显示程序）会抢占USB串口，不用盲文显示器时卸载它：sudo apt "
         "remove brltty",
         "The port is held by another program: brltty (PID 9); brltty (for braille displays) takes USB serial "
         "adapters; unless you use a braille display, remove it: sudo apt remove brltty"},
    };
    for (const auto& c : cases) {
        dialog.set_text(idc::status, diagnosis_text(c.diagnosis));
        EXPECT_EQ(dialog.text(idc::status), in_shown(c.zh, c.en));
    }
}

// What the status line said before a search is given back as it was: the
// module's words in it are never looked up in the catalogue.
TEST_F(ConsoleMessages, TheSearchGivesTheStatusLineBackAsItWas)
{
    static constexpr Text interrupted{"AT指令[%s]被中断!", "AT command [%s] was interrupted!"};
    dialog.set_text(idc::status, Message(interrupted, "AT+SSID=固件头校验错误"));
    const std::string before = dialog.text(idc::status);
    ASSERT_EQ(before, in_shown("AT指令[AT+SSID=固件头校验错误]被中断!", "AT command [AT+SSID=固件头校验错误] was interrupted!"));
    QWidget* line = dialog.control(idc::command_line);
    line->setFocus();
    QTest::keyClick(line, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClicks(line, "x");
    EXPECT_EQ(dialog.text(idc::status), in_shown("历史搜索：x（无匹配）", "History search: x (no match)"));
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(dialog.text(idc::status), before);
}
}  // namespace
