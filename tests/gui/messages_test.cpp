// The dialog shows the program's Messages in the language chosen at its
// start, from the same entries as the headless commands, whatever the
// locale; the module's words in them stay as they are. Built once with the
// window in Chinese and once in English, each run under LANG=zh_CN.UTF-8
// and en_US.UTF-8.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "atconf/module_conf.h"
#include "atconf/reply_fields.h"
#include "core/control_ids.h"
#include "core/control_table.h"
#include "gui/help_dialog.h"
#include "gui/translation.h"
#include "tests/gui/gui_fixture.h"
#include "upgrade/download_texts.h"
#include "upgrade/upgrade_texts.h"

namespace {
// Checks that texts put into the dialog come out in the language it was started in, while words
// from the module or the user pass through unchanged. Each test sends events, messages or readings
// to the dialog and reads the control, window or box that shows them. The expected text is picked
// from a Chinese and English pair by the running language, so the same tests serve both. Modal
// boxes block their caller, so tests with one queue a callback beforehand that reads and closes
// it.
class Messages : public GuiTest {};

// The text of the language the dialog was started in.
std::string in_shown(const char* zh, const char* en)
{
    // Any language but English takes the Chinese text.
    return shown_language() == Language::en ? en : zh;
}

// Meant for a callback that runs while a box is being opened: it waits for the box and then looks
// it up. The result is null if none came up in time, so callers check it before use.
QMessageBox* open_box()
{
    EXPECT_TRUE(spin_until([&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

// A send that failed on a reply byte the program does not expect. The byte appears in the text in
// hex, so 'L' shows as [4c].
Outcome letter(int byte, ChipKind module)
{
    Outcome o = ended_with(Ending::failed, DownloadPhase::send, Failure::unknown_reply);
    o.reply = byte;
    o.chip = module;
    return o;
}

// The window's own texts come from the entries: every caption of the
// control table, the title, the first status text and the help.
TEST_F(Messages, CaptionsTitleAndHelpAreInTheDialogsLanguage)
{
    for (const ControlRow& c : main_dialog_controls()) {
        // Rows without an id cannot be looked up by it, and the status text is compared on its own
        // below.
        if (c.id == 0 || c.id == idc::status || c.kind == ControlKind::drop_down) continue;
        EXPECT_EQ(dialog.text(c.id), c.caption.in(shown_language())) << c.id;
    }
    EXPECT_EQ(dialog.windowTitle().toStdString(), in_shown("Quellon串口调试工具 V1.1.1", "Quellon serial tool V1.1.1"));
    EXPECT_EQ(dialog.text(idc::status), in_shown("就绪!", "Ready!"));
    HelpDialog help(&dialog);
    EXPECT_EQ(help.windowTitle().toStdString(), in_shown("使用帮助", "Help"));
    const QList<QLabel*> labels = help.findChildren<QLabel*>();
    // Stops the test here if the label is missing, since the next line takes the first one.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_TRUE(labels[0]->text().startsWith(QString::fromStdString(
        in_shown("1. 实时显示日志，自动标注错误信息和警告信息\n", "1. Shows the log live, marks errors and warnings\n"))));
}

TEST_F(Messages, TheDownloadsStatusTextsAreInTheDialogsLanguage)
{
    // Used in two cases below: alone, and inside a module event, where the same sentence gains a
    // note that the module is still in download mode.
    Outcome mismatch = ended_with(Ending::failed, DownloadPhase::sync, Failure::chip_mismatch);
    mismatch.image_chip = ChipKind::w800;
    mismatch.chip = ChipKind::w600;
    const struct {
        DownloadEvent event;
        const char* zh;
        const char* en;
    } cases[] = {
        {ProgressEvent{37, 370, 1000}, "固件已发送37%......", "Firmware sent 37%......"},
        {MacEvent{{0x28, 0x6D, 0xCE, 0x01, 0x02, 0x0A}, ChipKind::w600}, "串口同步成功, MAC: 28-6D-CE-01-02-0A",
         "Synchronised with the bootloader, MAC: 28-6D-CE-01-02-0A"},
        {letter('L', ChipKind::w600), "未知的协议[4c]，固件发送失败，可复位模块重试!（固件头校验错误）",
         "Unknown protocol [4c], firmware sending failed, reset the module and retry! (header checksum error)"},
        {mismatch, "固件是W800的，模块是W600", "The image is for the W800, the module is a W600"},
        {ended_with(Ending::written, DownloadPhase::send), "固件已写入，正在确认模块启动......",
         "Image written, checking that the module starts......"},
        {ModuleEvent{ModuleState::running, false, ended_with(Ending::written, DownloadPhase::send)}, "固件升级成功!",
         "Firmware download done!"},
        {ModuleEvent{ModuleState::not_seen, false, ended_with(Ending::written, DownloadPhase::send)}, "写入完成，未见模块启动",
         "Written; the module was not seen starting"},
        {ModuleEvent{ModuleState::in_bootloader, false, mismatch},
         "固件是W800的，模块是W600（模块仍在升级模式，请复位模块）",
         "The image is for the W800, the module is a W600 (the module is still in download mode, reset it)"},
    };
    // One observer takes all the events in turn, so each text must fully replace the one before
    // it.
    WindowStatusObserver observer(dialog);
    for (const auto& c : cases) {
        observer.on_event(c.event);
        EXPECT_EQ(dialog.text(idc::status), in_shown(c.zh, c.en));
    }
}

TEST_F(Messages, AVerbatimArgumentIsShownAsItIs)
{
    static constexpr Text quoted{"AT指令[%s]被中断!", "AT command [%s] was interrupted!"};
    // The argument holds words that are also part of one of the program's own messages. In English
    // they must stay Chinese, which a translation that replaced known phrases in the finished text
    // would get wrong.
    dialog.set_text(idc::status, Message(quoted, "AT+SSID=固件头校验错误"));
    EXPECT_EQ(dialog.text(idc::status),
              in_shown("AT指令[AT+SSID=固件头校验错误]被中断!", "AT command [AT+SSID=固件头校验错误] was interrupted!"));
}

// A read's link state is the program's words, the other values the
// module's; the chain's status text quotes the module's reply as it came.
TEST_F(Messages, AReadShowsTheLinkStateAndTheStatusInTheDialogsLanguage)
{
    dialog.command(idc::ext_panel);
    // The link state comes as a message of the program with its plain value left empty; the
    // network name comes as a plain value and is shown unchanged.
    const ModuleReading reading = {
        {idc::link_state, false, {}, false, link_state_text("1", "0")},
        {idc::sta_ssid, false, "网络", false},
    };
    show_reading(dialog, reading);
    EXPECT_EQ(dialog.text(idc::link_state),
              in_shown("Station:已连接    SoftAP:未创建", "Station:connected    SoftAP:not created"));
    EXPECT_EQ(dialog.text(idc::sta_ssid), "网络");

    ChainResult bad = chain_outcome(ChainResult::Outcome::failed);
    bad.result = at_bad_reply;
    // The command is kept with its line end, but the status quotes it without: "AT+SSID=?\r\n"
    // shows as [AT+SSID=?].
    bad.sent = "AT+SSID=?\r\n";
    bad.detail = "+OK=固件头校验错误";
    show_chain_status(dialog, bad);
    EXPECT_EQ(dialog.text(idc::status), in_shown("AT指令[AT+SSID=?]回复格式[+OK=固件头校验错误]错误!!",
                                                 "AT command [AT+SSID=?]: malformed reply [+OK=固件头校验错误]!!"));
}

// The file dialog, and the chosen image's summary before its path; the
// path is the user's and shows as it is, whatever words it holds.
TEST_F(Messages, AChosenImageIsSummedUpInTheDialogsLanguageAndItsPathShownAsItIs)
{
    TempDir dir;
    // The folder is named with words from one of the program's messages, to show that the path is
    // not translated.
    const std::filesystem::path image = std::filesystem::path(dir.path()) / "固件头校验错误" / "w600.fls";
    std::filesystem::create_directories(image.parent_path());
    // Five letters are no firmware image, so the summary must say so, yet the file exists and can
    // be chosen.
    std::ofstream(image) << "image";
    std::string title;
    QStringList filters;
    // Queued before the click, because the click does not return until the file dialog is closed.
    QTimer::singleShot(0, [&] {
        QFileDialog* fd = nullptr;
        spin_until([&] { return (fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr; });
        ASSERT_NE(fd, nullptr);
        title = fd->windowTitle().toStdString();
        filters = fd->nameFilters();
        fd->selectFile(QString::fromStdString(image.string()));
        // accept() is protected in QFileDialog but public in QDialog, hence the cast.
        static_cast<QDialog*>(fd)->accept();
    });
    // click() does nothing on a disabled button.
    dialog.enable(idc::choose_firmware, true);
    static_cast<QPushButton*>(dialog.control(idc::choose_firmware))->click();
    EXPECT_EQ(title, in_shown("请选择一个固件", "Choose a firmware image"));
    EXPECT_EQ(filters.value(0).toStdString(), in_shown("W60X固件", "W60X firmware") + " (*.img *.IMG *.fls *.FLS)");
    EXPECT_EQ(dialog.text(idc::status), in_shown("不是W600/W800固件", "Not a W600/W800 image") + "  " + image.string());
}

TEST_F(Messages, BoxesAndQuestionsAreInTheDialogsLanguage)
{
    QString caption, text;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = open_box();
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        box->accept();
    });
    // Returns only after the callback has accepted the box, so both strings are filled when they
    // are compared.
    WindowStatusObserver(dialog).on_event(BoxEvent{DownloadBox::erase_image_failed});
    EXPECT_EQ(caption.toStdString(), in_shown("错误", "Error"));
    EXPECT_EQ(text.toStdString(), in_shown("擦除IMAGE区域失败！", "Erasing the image area failed!"));

    QTimer::singleShot(0, [&] {
        QMessageBox* box = open_box();
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        // Pressing Yes makes question() return true; the callback also overwrites the strings left
        // by the first box.
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(dialog.question(text_send_unknown_image));
    EXPECT_EQ(caption.toStdString(), in_shown("提示", "Question"));
    EXPECT_EQ(text.toStdString(), in_shown("不是W600/W800固件，仍要发送吗？", "Not a W600/W800 image. Send it anyway?"));
}
}  // namespace
