// The dialog's own commands (help, firmware file) and the network panel's
// counter button and the boxes its session follows.
#include <unistd.h>

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/control_ids.h"
#include "gui/help_dialog.h"
#include "gui_fixture.h"
#include "sim/image_format.h"

namespace {
using CommandsTest = GuiTest;

// Runs action once a modal dialog of type T is up (the button's handler
// blocks in that dialog until it ends).
template <typename T, typename Action>
void when_modal(Action action)
{
    // The timer copies action because when_modal returns before it fires; it runs inside the event
    // loop of the dialog opened next. So call this before the click or command, and keep whatever
    // action refers to alive until that click or command returns.
    QTimer::singleShot(0, [action] {
        T* modal = nullptr;
        // The cast gives null both when no modal dialog is up and when one of another type is, so
        // the wait goes on in either case.
        spin_until([&] { return (modal = qobject_cast<T*>(QApplication::activeModalWidget())) != nullptr; });
        // A failed ASSERT leaves this lambda alone, not the test: action is then skipped and the
        // caller goes on.
        ASSERT_NE(modal, nullptr);
        action(*modal);
    });
}

TEST_F(CommandsTest, HelpDisablesTheMainDialogUntilEitherWayOut)
{
    // leave is a plain function pointer, so the lambdas below must not capture anything.
    struct Way {
        const char* name;
        void (*leave)(HelpDialog&);
    };
    const Way ways[] = {
        {"确认", [](HelpDialog& h) { h.findChild<QPushButton*>()->click(); }},
        {"close box", [](HelpDialog& h) { h.close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        bool disabled_while_up = false;
        std::string title, label;
        // The locals can be captured by reference because the help command further down does not
        // return until this action has left the dialog.
        when_modal<HelpDialog>([&](HelpDialog& help) {
            disabled_while_up = !dialog.isEnabled();
            title = help.windowTitle().toStdString();
            auto* text = help.findChild<QLabel*>();
            label = text->text().toStdString();
            // heightForWidth gives the height the wrapped text needs at the label's present width;
            // a smaller label would cut lines off.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the whole text shows";
            // A QDialog closes on Escape by default, so this checks that the help dialog holds the
            // key back.
            QTest::keyClick(&help, Qt::Key_Escape);  // not a way out
            EXPECT_TRUE(help.isVisible());
            // Leaving comes last, since it ends the dialog that the checks above look at.
            way.leave(help);
        });
        dialog.command(idc::help);
        EXPECT_TRUE(disabled_while_up);
        EXPECT_TRUE(dialog.isEnabled());
        EXPECT_EQ(title, "使用帮助");
        EXPECT_EQ(label,
                  "1. 实时显示日志，自动标注错误信息和警告信息\n"
                  "2. 支持AT指令交互，自动记忆上一条操作指令\n"
                  "3. 鼠标一键升级固件，支持2M波特率高速传输\n"
                  "    无需按复位键，无需按ESC键，无需按BOOT键\n"
                  "    自动识别fls和img固件\n\n"
                  "目前日志仅支持串口波特率115200\n"
                  "一键升级需要原固件支持AT复位命令\n\n"
                  "不支持AT指令仍可升级img固件\n"
                  "日志查找 Ctrl+F, 下一个/上一个 Enter/Shift+Enter, 关闭 Esc\n"
                  "查找和过滤的正则表达式为RE2语法, 不支持反向引用和环视");
    }
}

// The close box during a download stops it first: the window closes once
// the download has given the port back and ended, not before.
TEST_F(CommandsTest, ClosingDuringADownloadStopsItAndWaitsForItsEnd)
{
    // The process id in the name keeps test processes running at the same time from sharing one
    // image file.
    const std::filesystem::path image = std::filesystem::temp_directory_path() / ("close-" + std::to_string(getpid()) + ".img");
    qpsim::ImageSpec spec;
    spec.body = qpsim::image_body(4096);
    const std::vector<std::uint8_t> bytes = qpsim::build_image(spec);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the download reads it.
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    dialog.set_check(idc::save_log, 0);
    dialog.console().firmware = image.string();
    dialog.command(idc::open_port);
    // The link appears some time after the command, so the upgrade is started once the port is
    // really open.
    ASSERT_TRUE(spin_until([this] { return dialog.console().front.open_link() != nullptr; }));
    // Nobody answers on the port: the download waits for the bootloader.
    dialog.command(idc::start_upgrade);
    // The enabled stop button is the sign that the download is under way; closing earlier would
    // not test the wait.
    ASSERT_TRUE(spin_until([this] { return dialog.is_enabled(idc::stop_upgrade); }));
    dialog.close();
    // This stands directly after close(), ahead of the spin below that gives the download time to
    // end.
    EXPECT_TRUE(dialog.isVisible()) << "the close waits for the download";
    ASSERT_TRUE(spin_until([this] { return !dialog.isVisible(); }));
    EXPECT_FALSE(dialog.is_enabled(idc::stop_upgrade));
    EXPECT_TRUE(dialog.is_enabled(idc::start_upgrade)) << "the download ended and gave the port back";
    // The port is still open after the download, so it is closed here and the link awaited before
    // the image is removed.
    dialog.command(idc::close_port);
    ASSERT_TRUE(spin_until([this] { return dialog.console().front.open_link() == nullptr; }));
    std::filesystem::remove(image);
}

TEST_F(CommandsTest, CounterButtonResetsBothCounters)
{
    dialog.command(idc::net_panel);
    // The reference is kept across the click, so the counters must be cleared in place and not by
    // making a new session.
    NetSession& session = *dialog.net_panel().session();
    // Counters and shown texts are set apart from each other, all to something other than 0, so a
    // reset that misses one of the four fails.
    session.tcpip_rxlen = 1234;
    session.tcpip_txlen = 99;
    dialog.set_text(idc::net_rx_count, "1234");
    dialog.set_text(idc::net_tx_count, "99");
    static_cast<QPushButton*>(dialog.control(idc::net_reset_counters))->click();
    EXPECT_EQ(session.tcpip_rxlen.load(), 0u);
    EXPECT_EQ(session.tcpip_txlen.load(), 0u);
    EXPECT_EQ(dialog.text(idc::net_rx_count), "0");
    EXPECT_EQ(dialog.text(idc::net_tx_count), "0");
}

// A running session follows these two boxes, whoever ticks them: a click
// of the user, or a worker's call.
TEST_F(CommandsTest, TheLiveNetworkBoxesReachTheSession)
{
    dialog.command(idc::net_panel);
    NetSession& session = *dialog.net_panel().session();
    struct Case {
        int box;
        // A reference, since an atomic cannot be copied and the checks must read the session's
        // present value.
        const std::atomic<bool>& word;
    } cases[] = {{idc::net_hex_rx, session.hex_rx}, {idc::net_auto_send, session.auto_send}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // click() toggles, so the next check also relies on the box starting unticked. The click
        // covers ticking by the user, set_check below covers unticking by a call.
        get<QCheckBox>(c.box)->click();
        EXPECT_TRUE(c.word);
        dialog.set_check(c.box, 0);
        EXPECT_FALSE(c.word);
    }
}

TEST_F(CommandsTest, EditContextMenusSpeakChinese)
{
    struct Case {
        const char* what;
        QMenu* menu;
    };
    // createStandardContextMenu hands over a new menu that the caller owns, hence the delete at
    // the end of the loop.
    const Case cases[] = {
        {"edit", get<QLineEdit>(idc::wifi_mode)->createStandardContextMenu()},
        {"command line", get<QPlainTextEdit>(idc::command_line)->createStandardContextMenu()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList texts;
        // An entry may carry its shortcut after a tab, which is cut off before comparing: "复制(&C)"
        // followed by a tab and "Ctrl+C" becomes "复制(&C)".
        for (const QAction* a : c.menu->actions())
            if (!a->isSeparator()) texts << a->text().section('\t', 0, 0);
        EXPECT_TRUE(texts.contains("复制(&C)")) << texts.join("|").toStdString();
        EXPECT_TRUE(texts.contains("粘贴(&P)")) << texts.join("|").toStdString();
        delete c.menu;
    }
}

// Starts with a known earlier choice, so a test can tell a refused file (path unchanged) from an
// accepted one. choose() answers the real file dialog and records its title and name filters on
// the way; the files offered lie in a temporary folder.
class FirmwareChoiceTest : public GuiTest {
protected:
    FirmwareChoiceTest() { dialog.console().firmware = "/earlier/choice.img"; }
    // Returns a reference to the console's own string, so a later call sees what a choice or a
    // drop has put there.
    const std::string& chosen() { return dialog.console().firmware; }

    std::string make_file(const std::string& relative)
    {
        std::filesystem::path p = std::filesystem::path(dir.path()) / relative;
        std::filesystem::create_directories(p.parent_path());
        // These five bytes are no firmware image, which is why the tests using this file expect
        // "不是W600/W800固件" in the status line.
        std::ofstream(p) << "image";
        return p.string();
    }

    // Presses "选择固件" and lets act answer the file dialog.
    void choose(void (*act)(QFileDialog&, const std::string&), const std::string& path)
    {
        when_modal<QFileDialog>([act, path, this](QFileDialog& fd) {
            title = fd.windowTitle().toStdString();
            filters = fd.nameFilters();
            act(fd, path);
        });
        // click() does nothing on a disabled button, and then no dialog would open for the queued
        // action to answer.
        dialog.enable(idc::choose_firmware, true);
        static_cast<QPushButton*>(dialog.control(idc::choose_firmware))->click();
    }

    static void accept(QFileDialog& fd, const std::string& path)
    {
        fd.selectFile(QString::fromStdString(path));
        // accept() is protected in QFileDialog but public and virtual in QDialog, so the cast
        // permits the call and the override still runs.
        static_cast<QDialog&>(fd).accept();  // QFileDialog::accept, checks the choice
    }
    static void cancel(QFileDialog& fd, const std::string&) { fd.reject(); }

    TempDir dir;
    std::string title;
    QStringList filters;
};

TEST_F(FirmwareChoiceTest, ChosenPathGoesToTheStatusLineAndStays)
{
    const std::string path = make_file("固件/w600.fls");
    choose(accept, path);
    EXPECT_EQ(title, "请选择一个固件");
    EXPECT_EQ(filters, QStringList({"W60X固件 (*.img *.IMG *.fls *.FLS)", "W60X Image (*.img *.IMG *.fls *.FLS)"}));
    EXPECT_EQ(chosen(), path);
    EXPECT_EQ(dialog.text(idc::status), "不是W600/W800固件  " + path);

    // Cancelling must leave both the path and the status line of the choice before; the empty path
    // is ignored by cancel.
    choose(cancel, {});
    EXPECT_EQ(chosen(), path);
    EXPECT_EQ(dialog.text(idc::status), "不是W600/W800固件  " + path);
}

TEST_F(FirmwareChoiceTest, FileDialogSpeaksChinese)
{
    QStringList buttons;
    when_modal<QFileDialog>([&](QFileDialog& fd) {
        // Hidden buttons are left out, as the user does not see their texts.
        for (const QPushButton* b : fd.findChildren<QPushButton*>())
            if (b->isVisible()) buttons << b->text();
        fd.reject();
    });
    dialog.enable(idc::choose_firmware, true);
    static_cast<QPushButton*>(dialog.control(idc::choose_firmware))->click();
    EXPECT_TRUE(buttons.contains("打开(&O)")) << buttons.join("|").toStdString();
    EXPECT_TRUE(buttons.contains("取消")) << buttons.join("|").toStdString();
}


// Drags urls over target and drops them there, as a file manager does; true
// when the window took the drop.
bool drop_on(QWidget* target, const QList<QUrl>& urls)
{
    // Both events hold just a pointer to this data, so it has to outlive them.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A drag refused on entry gets no drop, so this already counts as refused.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QUrl file_url(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

TEST_F(FirmwareChoiceTest, DroppedImageIsChosenAsByTheFileDialog)
{
    dialog.enable(idc::choose_firmware, true);
    const std::string fls = make_file("固件/w600.fls"), img = make_file("w800.IMG");
    struct Case {
        const char* where;
        QWidget* target;
        std::string path;
    };
    // The paths alternate between fls and img, so every case has to change the choice; a drop that
    // did nothing would leave the path of the case before and fail. The log view is a scroll area,
    // whose viewport is the widget that receives the drag.
    const Case cases[] = {
        {"log view", static_cast<QAbstractScrollArea*>(dialog.control(idc::log_view))->viewport(), fls},
        {"a button", dialog.control(idc::open_port), img},
        {"the status line", dialog.control(idc::status), fls},
        {"the window", &dialog, img},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_TRUE(drop_on(c.target, {file_url(c.path)}));
        EXPECT_EQ(chosen(), c.path);
        EXPECT_EQ(dialog.text(idc::status), "不是W600/W800固件  " + c.path);
    }
}

TEST_F(FirmwareChoiceTest, ALongPathIsTakenWholeByTheDialogAndByADrop)
{
    // The relative part alone has 150 + 1 + 120 + 4 = 275 bytes, above the 259 asserted below. It
    // is split into folder and file because Linux limits a single name to 255 bytes.
    const std::string path = make_file(std::string(150, 'd') + "/" + std::string(120, 'f') + ".img");
    ASSERT_GT(path.size(), 259u);
    choose(accept, path);
    EXPECT_EQ(chosen(), path);
    EXPECT_EQ(dialog.text(idc::status), "不是W600/W800固件  " + path);
    // Put back to the earlier path, or the dialog's choice above would satisfy the check after the
    // drop.
    dialog.console().firmware = "/earlier/choice.img";
    dialog.enable(idc::choose_firmware, true);
    EXPECT_TRUE(drop_on(&dialog, {file_url(path)}));
    EXPECT_EQ(chosen(), path);
}

TEST_F(FirmwareChoiceTest, DropsTheFileDialogWouldNotAcceptAreRefused)
{
    dialog.enable(idc::choose_firmware, true);
    // The folder's name ends in .img, so the name alone gives no reason to refuse it.
    std::filesystem::create_directories(dir.path() + "/folder.img");
    struct Case {
        const char* what;
        QList<QUrl> urls;
    };
    // Each case breaks one condition and keeps the others where it can: "w600.Img" exists but fits
    // neither *.img nor *.IMG, a.img and b.img differ from a valid drop in being two, and gone.img
    // is not created.
    const Case cases[] = {
        {"not an image", {file_url(make_file("notes.txt"))}},
        {"a name in mixed case", {file_url(make_file("w600.Img"))}},
        {"two images", {file_url(make_file("a.img")), file_url(make_file("b.img"))}},
        {"a missing file", {file_url(dir.path() + "/gone.img")}},
        {"a folder", {file_url(dir.path() + "/folder.img")}},
        {"not a local file", {QUrl("https://example.com/w600.img")}},
        {"no file at all", {}},
    };
    // A text no drop would write, so a refusal that still touched the status line shows up.
    // Neither it nor the path is reset between cases, as no case may change them.
    dialog.set_text(idc::status, "就绪!");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(drop_on(&dialog, c.urls));
        EXPECT_EQ(chosen(), "/earlier/choice.img");
        EXPECT_EQ(dialog.text(idc::status), "就绪!");
    }
}

TEST_F(FirmwareChoiceTest, DropIsRefusedWhileTheButtonIsDisabled)
{
    // The file dropped would be taken otherwise, so the disabled button is the sole reason for the
    // refusal.
    dialog.enable(idc::choose_firmware, false);
    EXPECT_FALSE(drop_on(&dialog, {file_url(make_file("w600.img"))}));
    EXPECT_EQ(chosen(), "/earlier/choice.img");
}

// What the status line tells of the image chosen, before any module is touched.
TEST_F(FirmwareChoiceTest, TheStatusLineSaysWhatTheImageIs)
{
    qpsim::ImageSpec app;
    app.compressed = true;
    app.version = "G3.04.00";
    // The 56 bytes left out are what build_image adds, so the whole image has 320000 bytes, and
    // 320000 / 1024 gives the 312.5 KB in the summaries.
    app.body = qpsim::image_body(320000 - 56);
    qpsim::ImageSpec secboot;
    secboot.secboot = true;
    secboot.version = "SB1.0";
    secboot.body = qpsim::image_body(26000);
    std::vector<std::uint8_t> damaged = qpsim::build_image(app);
    // XOR with 1 flips one bit and so surely changes the byte. The expected summary still gives
    // version and size, and reports the content check as failed.
    damaged[1000] ^= 1;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* name;
        std::string summary;
    };
    const Case cases[] = {
        {"W600 application", qpsim::build_image(app), "w600.img", "W600 应用固件(压缩) 版本G3.04.00 312.5 KB"},
        {"W600 .fls", qpsim::build_fls(secboot, app), "w600.fls",
         "W600 .fls固件 368.8 KB：secboot 版本SB1.0，应用固件(压缩) 版本G3.04.00"},
        {"damaged", damaged, "bad.img", "W600 应用固件(压缩) 版本G3.04.00 312.5 KB，固件已损坏：固件内容校验错误"},
        {"empty", {}, "empty.img", "不是W600/W800固件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path() + "/" + c.name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<long>(c.bytes.size()));
        // A damaged or empty file is still chosen: the status line tells what it is, but the
        // choice is not refused.
        choose(accept, path);
        EXPECT_EQ(chosen(), path);
        EXPECT_EQ(dialog.text(idc::status), c.summary + "  " + path);
        // A drop tells the same.
        dialog.set_text(idc::status, "就绪!");
        // Path and status line are both reset, so the drop has to set them itself. The button it
        // depends on was enabled by choose() above.
        dialog.console().firmware = "/earlier/choice.img";
        EXPECT_TRUE(drop_on(&dialog, {file_url(path)}));
        EXPECT_EQ(dialog.text(idc::status), c.summary + "  " + path);
    }
}
}  // namespace
