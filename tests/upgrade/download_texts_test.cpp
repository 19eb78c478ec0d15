// The window shows the download's events as it always showed the steps:
// every status text and message box, event by event, in Chinese as it
// always did and in English from the same entries.
#include "upgrade/download_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/control_ids.h"
#include "core/headless_window.h"

namespace {

using Where = ShownWhere;

// Tells whether a text still holds Chinese by looking at single bytes instead of decoding
// characters. 等 is E7 AD 89 and the full-width comma is EF BC 8C, so one lead byte is enough to
// answer yes. The loop variable must be unsigned: where char is signed these bytes are negative
// and would never reach 0xE3.
bool has_chinese(const std::string& text)
{
    // Every CJK character of these texts is three bytes in UTF-8, led by 0xE3-0xEF.
    for (unsigned char c : text)
        if (c >= 0xE3 && c <= 0xEF) return true;
    // Continuation bytes lie in 0x80-0xBF, so they never match by accident. Plain ASCII and an
    // empty text both end here.
    return false;
}

// A download that failed in the send phase on a byte the tool did not expect. The texts print that
// byte in lower-case hex without padding: 0x43 gives [43], 0 gives [0] and 0xFF gives [ff].
Outcome with_reply(int byte)
{
    Outcome o = ended_with(Ending::failed, DownloadPhase::send, Failure::unknown_reply);
    o.reply = byte;
    return o;
}

// An image turned away before the download, so the phase is still reset. The failure is the same
// for each refusal; the check stored beside it picks the text, too_large giving the one about 2MB.
Outcome refused(ImageCheck check)
{
    Outcome o = ended_with(Ending::failed, DownloadPhase::reset, Failure::image_refused);
    o.image = check;
    return o;
}

// An unknown reply together with the chip it came from. The chip is needed because one letter can
// have two meanings: 'P' is a secboot header error on a W600 and an incomplete or unsigned image
// on a W800, and with an unknown chip the text gives both. 'C' adds no meaning, so its text equals
// that of with_reply(0x43).
Outcome letter(int byte, ChipKind module)
{
    Outcome o = with_reply(byte);
    o.chip = module;
    return o;
}

// An image whose own headers contradict its contents. This is a different failure from refused(),
// and its text is chosen by the damage field, not by the image check.
Outcome damaged(ImageDamage damage)
{
    Outcome o = ended_with(Ending::failed, DownloadPhase::reset, Failure::image_damaged);
    o.damage = damage;
    return o;
}

// The image's chip comes first, the module's second. Both have the same type, so swapped arguments
// compile and merely turn the message round: (w800, w600) reads as a W800 image on a W600 module.
// The phase is sync.
Outcome mismatch(ChipKind image, ChipKind module)
{
    Outcome o = ended_with(Ending::failed, DownloadPhase::sync, Failure::chip_mismatch);
    o.image_chip = image;
    o.chip = module;
    return o;
}

// What was seen of the module after the download, wrapped round the ending it follows. The phase
// is the last argument, so a row that needs another phase than send must also spell out
// reset_by_lines and failure. The phase matters: a stop in send keeps its own text before the
// bootloader note, while a stop in sync has no text and leaves the note alone.
ModuleEvent module(ModuleState state, Ending ending, bool reset_by_lines = false, Failure failure = Failure::none,
                   DownloadPhase phase = DownloadPhase::send)
{
    // The ending is built here from phase and failure only. Rows whose text depends on a reply
    // byte or a chip therefore build the ModuleEvent themselves, from with_reply(), letter() or
    // mismatch().
    return ModuleEvent{state, reset_by_lines, ended_with(ending, phase, failure)};
}

// One event and what the window must show for it. The tests rely on text being empty exactly when
// where is nowhere, so a new row has to keep the two in step.
struct Case {
    const char* what;
    DownloadEvent event;
    // Holds for both languages; only the wording may differ between them.
    Where where;
    // The complete Chinese text, compared character for character, full-width punctuation
    // included.
    const char* text;
};

// Shared by three tests, so a row added here is checked in Chinese, in English and on the window.
// The order of the box rows counts too, because the window test compares the message boxes as one
// list. In the rate and give back rows the erase area is there only to reach the third value.
const Case cases[] = {
    {"reset", PhaseEvent{DownloadPhase::reset}, Where::nowhere, ""},
    {"sync", PhaseEvent{DownloadPhase::sync}, Where::status, "等待模块进入升级模式......"},
    {"hint", SyncHint{}, Where::status, "串口同步超时，请手动复位模块"},
    {"mac", MacEvent{{0x28, 0x6D, 0xCD, 0x5A, 0x01, 0x0F}, ChipKind::w800}, Where::status,
     "串口同步成功, MAC: 28-6D-CD-5A-01-0F"},
    {"erase 2M", PhaseEvent{DownloadPhase::erase, EraseArea::flash_2m}, Where::status, "正在擦除2M flash..."},
    {"erase secboot", PhaseEvent{DownloadPhase::erase, EraseArea::secboot}, Where::status, "正在擦除secboot"},
    {"erase flash", PhaseEvent{DownloadPhase::erase, EraseArea::flash}, Where::status, "正在擦除flash..."},
    {"rate", PhaseEvent{DownloadPhase::rate, EraseArea::secboot, 2000000}, Where::nowhere, ""},
    {"send", PhaseEvent{DownloadPhase::send}, Where::status, "发送固件中......"},
    {"progress", ProgressEvent{7, 7168, 102400}, Where::status, "固件已发送7%......"},
    {"progress 100", ProgressEvent{100, 1, 1}, Where::status, "固件已发送100%......"},
    {"resend", ResendEvent{3, 1}, Where::nowhere, ""},
    {"give back", PhaseEvent{DownloadPhase::give_back, EraseArea::secboot, 115200}, Where::nowhere, ""},
    {"box reset", BoxEvent{DownloadBox::reset_failed}, Where::box, "复位模块失败！"},
    {"box erase", BoxEvent{DownloadBox::erase_image_failed}, Where::box, "擦除IMAGE区域失败！"},
    {"box secboot", BoxEvent{DownloadBox::erase_secboot_failed}, Where::box, "擦除SECBOOT区域失败！"},
    {"box reopen", BoxEvent{DownloadBox::port_open_failed}, Where::box, "串口打开失败！"},
    // Written, and the module yet to be seen starting.
    {"written", ended_with(Ending::written, DownloadPhase::send), Where::status, "固件已写入，正在确认模块启动......"},
    {"written, by hand", ended_with(Ending::written_reset_by_hand, DownloadPhase::send), Where::status,
     "固件升级成功，需手动复位模块!"},
    // Stopped before the module answered: no word; afterwards the stop is said.
    {"stopped in sync", ended_with(Ending::stopped, DownloadPhase::sync), Where::nowhere, ""},
    {"stopped in erase", ended_with(Ending::stopped, DownloadPhase::erase), Where::status, "固件升级已停止!"},
    {"stopped in rate", ended_with(Ending::stopped, DownloadPhase::rate), Where::status, "固件升级已停止!"},
    {"stopped in send", ended_with(Ending::stopped, DownloadPhase::send), Where::status, "固件升级已停止!"},
    {"sync timeout", ended_with(Ending::sync_timeout, DownloadPhase::sync), Where::nowhere, ""},
    // A message box tells of a port lost in the reset or the erase.
    {"lost in reset", ended_with(Ending::port_lost, DownloadPhase::reset), Where::nowhere, ""},
    {"lost in erase", ended_with(Ending::port_lost, DownloadPhase::erase), Where::nowhere, ""},
    {"lost in sync", ended_with(Ending::port_lost, DownloadPhase::sync), Where::status, "串口读写失败，可能串口已断开!"},
    {"lost in send", ended_with(Ending::port_lost, DownloadPhase::send), Where::status, "串口读写失败，可能串口已断开!"},
    {"mac silent", ended_with(Ending::failed, DownloadPhase::sync, Failure::mac_silent), Where::status,
     "读取MAC地址超时，可复位模块重试!"},
    {"use fls", ended_with(Ending::failed, DownloadPhase::sync, Failure::use_fls), Where::status, "请使用.fls格式的固件文件"},
    {"mac unreadable", ended_with(Ending::failed, DownloadPhase::sync, Failure::mac_unreadable), Where::status,
     "模块的MAC应答不是十六进制地址，可复位模块重试!"},
    {"port not opened", ended_with(Ending::failed, DownloadPhase::reset, Failure::port_not_opened), Where::nowhere, ""},
    {"reset failed", ended_with(Ending::failed, DownloadPhase::reset, Failure::reset_failed), Where::nowhere, ""},
    {"erase failed", ended_with(Ending::failed, DownloadPhase::erase, Failure::erase_failed), Where::nowhere, ""},
    {"naks", ended_with(Ending::failed, DownloadPhase::send, Failure::too_many_naks), Where::status, "尝试多次，固件发送失败!"},
    {"reply 43", with_reply(0x43), Where::status, "未知的协议[43]，固件发送失败，可复位模块重试!"},
    {"reply 0", with_reply(0), Where::status, "未知的协议[0]，固件发送失败，可复位模块重试!"},
    {"reply ff", with_reply(0xFF), Where::status, "未知的协议[ff]，固件发送失败，可复位模块重试!"},
    {"no reply", ended_with(Ending::failed, DownloadPhase::send, Failure::no_reply), Where::status,
     "模块无应答，固件发送失败，可复位模块重试!"},
    {"eot refused", ended_with(Ending::failed, DownloadPhase::send, Failure::eot_refused), Where::status,
     "模块未确认结束，固件发送失败，可复位模块重试!"},
    {"no image", refused(ImageCheck::none), Where::status, "请先选择固件文件!"},
    {"unreadable image", refused(ImageCheck::unreadable), Where::status, "无法读取固件文件，未开始升级!"},
    {"not a file", refused(ImageCheck::not_a_file), Where::status, "固件不是普通文件，未开始升级!"},
    {"empty image", refused(ImageCheck::empty), Where::status, "固件文件为空，未开始升级!"},
    {"large image", refused(ImageCheck::too_large), Where::status, "固件文件超过2MB，未开始升级!"},
    // The image's own headers.
    {"header checksum", damaged(ImageDamage::header_checksum), Where::status, "固件已损坏：固件头校验错误"},
    {"body checksum", damaged(ImageDamage::body_checksum), Where::status, "固件已损坏：固件内容校验错误"},
    {"past the end", damaged(ImageDamage::length_past_end), Where::status, "固件已损坏：固件长度超出文件末尾"},
    {"no image header", ended_with(Ending::failed, DownloadPhase::reset, Failure::not_an_image), Where::status,
     "不是W600/W800固件"},
    {"w800 image on a w600", mismatch(ChipKind::w800, ChipKind::w600), Where::status, "固件是W800的，模块是W600"},
    {"w600 image on a w800", mismatch(ChipKind::w600, ChipKind::w800), Where::status, "固件是W600的，模块是W800"},
    // A letter the bootloader documents: its meaning after the text.
    {"reply L", letter('L', ChipKind::w600), Where::status, "未知的协议[4c]，固件发送失败，可复位模块重试!（固件头校验错误）"},
    {"reply M", letter('M', ChipKind::w800), Where::status, "未知的协议[4d]，固件发送失败，可复位模块重试!（固件内容校验错误）"},
    {"reply P, w600", letter('P', ChipKind::w600), Where::status,
     "未知的协议[50]，固件发送失败，可复位模块重试!（secboot固件头校验错误）"},
    {"reply P, w800", letter('P', ChipKind::w800), Where::status,
     "未知的协议[50]，固件发送失败，可复位模块重试!（固件不完整或缺少签名）"},
    {"reply P, chip unknown", letter('P', ChipKind::unknown), Where::status,
     "未知的协议[50]，固件发送失败，可复位模块重试!（secboot固件头校验错误(W600)或固件不完整、缺少签名(W800)）"},
    {"reply C, a prompt", letter('C', ChipKind::w600), Where::status, "未知的协议[43]，固件发送失败，可复位模块重试!"},
    // The sync hint with the reset option the module's words name.
    {"hint", SyncHint{}, Where::status, "串口同步超时，请手动复位模块"},
    {"hint rt-thread", SyncHint{ResetAdvice::rtthread}, Where::status, "串口同步超时：模块运行RT-Thread，请勾选“RT-Thread”复位"},
    {"hint esp", SyncHint{ResetAdvice::esp}, Where::status, "串口同步超时：模块的AT应答像ESP固件，请勾选“ESP”复位"},
    {"hint at", SyncHint{ResetAdvice::at}, Where::status,
     "串口同步超时：模块的AT应答是W60x固件，请取消“ESP”“RT-Thread”“RTS”复位"},
    // What became of the module once the download ended.
    {"written, running", module(ModuleState::running, Ending::written), Where::status, "固件升级成功!"},
    {"written, reset by lines", module(ModuleState::running, Ending::written, true), Where::status, "固件升级成功!"},
    {"written, in bootloader", module(ModuleState::in_bootloader, Ending::written), Where::status,
     "固件已写入，模块仍在升级模式，请复位模块"},
    {"written, not seen", module(ModuleState::not_seen, Ending::written), Where::status, "写入完成，未见模块启动"},
    // Unwritten and still in the bootloader: the ending's own text, then the note.
    {"use fls, in bootloader", module(ModuleState::in_bootloader, Ending::failed, false, Failure::use_fls), Where::status,
     "请使用.fls格式的固件文件（模块仍在升级模式，请复位模块）"},
    {"stopped, in bootloader", module(ModuleState::in_bootloader, Ending::stopped), Where::status,
     "固件升级已停止!（模块仍在升级模式，请复位模块）"},
    {"stopped in sync, in bootloader", module(ModuleState::in_bootloader, Ending::stopped, false, Failure::none, DownloadPhase::sync),
     Where::status, "模块仍在升级模式，请复位模块"},
    {"chip mismatch, in bootloader", ModuleEvent{ModuleState::in_bootloader, false, mismatch(ChipKind::w800, ChipKind::w600)},
     Where::status, "固件是W800的，模块是W600（模块仍在升级模式，请复位模块）"},
    {"unknown reply, in bootloader", ModuleEvent{ModuleState::in_bootloader, false, with_reply(0x43)}, Where::status,
     "未知的协议[43]，固件发送失败，可复位模块重试!（模块仍在升级模式，请复位模块）"},
    {"letter, in bootloader", ModuleEvent{ModuleState::in_bootloader, false, letter('L', ChipKind::w600)}, Where::status,
     "未知的协议[4c]，固件发送失败，可复位模块重试!（固件头校验错误）（模块仍在升级模式，请复位模块）"},
    // A port lost in the erase has only its message box: the note alone.
    {"lost in erase, in bootloader", module(ModuleState::in_bootloader, Ending::port_lost, false, Failure::none, DownloadPhase::erase),
     Where::status, "模块仍在升级模式，请复位模块"},
    // Reset by its lines into its old firmware, or not seen: the ending's own text stands.
    {"failed, reset by lines", module(ModuleState::running, Ending::failed, true, Failure::use_fls), Where::nowhere, ""},
    {"stopped, not seen", module(ModuleState::not_seen, Ending::stopped, true), Where::nowhere, ""},
};

TEST(DownloadTexts, EachEventShowsTodaysText)
{
    // Place and text are compared as one value, so the right words in the wrong place fail as
    // well. The label after the comparison tells which row failed, and the loop goes on to the
    // next.
    for (const Case& c : cases) EXPECT_EQ(shown_text(c.event), (ShownText{c.where, c.text})) << c.what;
}

// Every event the window shows in Chinese has its English from the same
// entry, in the same place, its arguments fitting both languages.
TEST(DownloadTexts, EachEventHasItsEnglishInTheSamePlace)
{
    for (const Case& c : cases) {
        // The message before it is turned into a text: arguments_fit() needs it in this form to
        // hold its arguments against both languages.
        const ShownMessage shown = shown_message(c.event);
        const ShownText english = shown_text(c.event, Language::en);
        // Set up after the English text exists so that it can quote it. Each failure below then
        // carries the row's label and the text that was shown.
        SCOPED_TRACE(std::string(c.what) + ": [" + english.text + "]");
        EXPECT_TRUE(arguments_fit(shown.message));
        EXPECT_EQ(english.where, c.where);
        // Compares emptiness in both directions: an event silent in Chinese, such as the sync
        // timeout, must be silent in English, and one with a Chinese text must have an English
        // one.
        EXPECT_EQ(english.text.empty(), std::string(c.text).empty());
        // Catches an entry whose English was left in Chinese. An empty text passes here, which is
        // why the line above is needed.
        EXPECT_FALSE(has_chinese(english.text));
    }
}

// The table test checks only that English exists and where it goes. Here a few events that carry
// values are compared word for word, to show that chips, reply bytes, MAC and percentage reach the
// English text.
TEST(DownloadTexts, TheFactsOfAnEventAreInItsEnglish)
{
    const struct {
        DownloadEvent event;
        std::string shown;
    } facts[] = {
        {mismatch(ChipKind::w800, ChipKind::w600), "The image is for the W800, the module is a W600"},
        {letter('L', ChipKind::w600),
         "Unknown protocol [4c], firmware sending failed, reset the module and retry! (header checksum error)"},
        {letter('P', ChipKind::w800),
         "Unknown protocol [50], firmware sending failed, reset the module and retry! (image incomplete or signature "
         "missing)"},
        {with_reply(0x7E), "Unknown protocol [7e], firmware sending failed, reset the module and retry!"},
        {MacEvent{{0x28, 0x6D, 0xCD, 0x5A, 0x01, 0x0F}, ChipKind::w600},
         "Synchronised with the bootloader, MAC: 28-6D-CD-5A-01-0F"},
        {ProgressEvent{42, 420, 1000}, "Firmware sent 42%......"},
        {damaged(ImageDamage::header_checksum), "Damaged image: header checksum wrong"},
        {refused(ImageCheck::too_large), "The firmware file is larger than 2 MB, nothing was downloaded!"},
    };
    // Only the text is compared, since the place is already held to the table by the test before.
    for (const auto& f : facts) EXPECT_EQ(shown_text(f.event, Language::en).text, f.shown);
}

// On the window, in its language: status texts on the status line, boxes
// as message boxes, and an event without a text leaves the status line as
// it was.
TEST(DownloadTexts, TheWindowObserverShowsThemOnTheWindow)
{
    for (Language language : {Language::zh, Language::en}) {
        // A new window for each language, so its list of message boxes starts empty and can be
        // compared whole at the end.
        HeadlessWindow window(language);
        WindowStatusObserver observer(window);
        std::vector<std::string> boxes;
        for (const Case& c : cases) {
            // The expected text comes from shown_text() itself. This test is about where the
            // observer puts it; the wording is held by the tests above.
            const std::string shown = shown_text(c.event, language).text;
            // Put back before each event. Without it, a text left by the previous row could hide
            // an event that wrongly wrote nothing, or make a silent one look as if it had written.
            window.set_text(idc::status, "before");
            observer.on_event(c.event);
            if (c.where == Where::box) boxes.push_back(shown);
            // A box row expects "before" as well: a message box must not touch the status line.
            EXPECT_EQ(window.text(idc::status), c.where == Where::status ? shown : "before") << c.what;
        }
        // Compared once after all rows, in order and in number, so a box raised by a status or
        // silent event fails here too.
        EXPECT_EQ(window.message_boxes(), boxes);
    }
}

}  // namespace
