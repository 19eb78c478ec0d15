// The one-click download end to end: the procedure on a headless window
// against the simulated module, from the open terminal port back to it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "app/window_download.h"
#include "serial/port_lock.h"
#include "serial/port_names.h"
#include "serial/terminal_port.h"
#include "terminal/port_list.h"
#include "tests/support/damaged_image.h"
#include "tests/upgrade/module_fixture.h"
#include "upgrade/download_texts.h"
#include "upgrade/upgrade.h"

namespace {

using Clock = std::chrono::steady_clock;


constexpr char success[] = "固件升级成功!";
constexpr char success_reset_by_hand[] = "固件升级成功，需手动复位模块!";
// After the success text: the module still prompts, and no line reset can reach it.
constexpr char left_in_bootloader[] = "固件已写入，模块仍在升级模式，请复位模块";

class Upgrade : public ModuleFixture {
protected:
    void SetUp() override
    {
        window.on_set_text = [this](int id, const std::string& text) {
            if (id != idc::status) return;
            {
                std::lock_guard lock(mutex);
                statuses.push_back(text);
            }
            if (on_status) on_status(text);
        };
    }
    void TearDown() override
    {
        if (HasFailure()) {
            for (const std::string& t : status_texts()) std::fprintf(stderr, "status: %s\n", t.c_str());
        }
        if (session) {
            if (int fd = link().fd.exchange(-1); fd >= 0) close(fd);
            session.reset();
        }
        console.front.rates = {};
        ModuleFixture::TearDown();
    }
    void tick(int box) { window.set_check(box, BST_CHECKED); }
    // The terminal port open as the monitor thread holds it, with the
    // window's settings; the descriptor.
    int open_console()
    {
        ConsoleSettings settings = read_console_settings(window, console.front.rates);
        settings.port = com_name(sim->com_number());
        session = std::make_unique<ConsoleSession>(settings);
        link().fd = open_terminal_sequence(window, session->comnum, settings.clear_dtr_rts, session->com_bdrate);
        return link().fd;
    }
    TerminalLink& link() { return session->share->link; }
    std::atomic<int>& entryupd() { return session->share->entryupd; }
    // The download as the monitor thread runs it once "启动升级" was pressed:
    // the terminal port handed over, and set up again afterwards. 0 when the
    // image was written and the terminal port is back.
    int run_upgrade(Outcome* outcome = nullptr)
    {
        entryupd() = 1;
        const WindowChoice choice = window_choice(window, console);
        WindowDownloadRun run = run_window_download(
            window, choice, {link(), session->comnum, session->com_bdrate, session->share->entryupd});
        if (run.back.port_taken) resume_after_download(window, *session, run.back.handed_back);
        entryupd() = 0;
        if (outcome) *outcome = run.outcome;
        return run.outcome.written() && link().fd.load() >= 0 ? 0 : -1;
    }
    // The terminal port is open as the monitor thread holds it; then the
    // download runs as the monitor thread starts it.
    int upgrade()
    {
        EXPECT_GE(open_console(), 0);
        console.firmware = image_path;
        auto start = Clock::now();
        int result = run_upgrade(&outcome);
        took = Clock::now() - start;
        return result;
    }
    std::vector<std::string> status_texts()
    {
        std::lock_guard lock(mutex);
        return statuses;
    }
    bool showed(const std::string& text)
    {
        auto all = status_texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    std::string final_status() { return window.text(idc::status); }
    // The module and its texts gone, for the next case of a table.
    void next_module()
    {
        TearDown();
        {
            std::lock_guard lock(mutex);
            statuses.clear();
        }
        SetUp();
    }
    // The terminal port is back at the console rate.
    ::testing::AssertionResult terminal_port_back()
    {
        termios t{};
        if (!session || link().fd.load() < 0 || tcgetattr(link().fd.load(), &t) != 0) return ::testing::AssertionFailure() << "no terminal port";
        if (cfgetospeed(&t) != B115200) return ::testing::AssertionFailure() << "terminal port not at 115200";
        return ::testing::AssertionSuccess();
    }

    HeadlessWindow window;
    WindowConsole console;
    std::unique_ptr<ConsoleSession> session;
    std::mutex mutex;
    std::vector<std::string> statuses;
    std::function<void(const std::string&)> on_status;
    Clock::duration took{};
    Outcome outcome;  // of the last upgrade()
};

// One way to a written image: what the module is, which boxes are ticked, and what must come of
// it. The file name in image is part of the input, since start_module writes the same kind of
// application image under whatever name it is given. A .fls row therefore differs from an .img row
// by its name and not by its content.
struct SuccessCase {
    const char* name;
    qpsim::Chip chip;
    qpsim::Firmware firmware;
    std::vector<int> boxes;
    const char* image;
    int erases;
    const char* sent;         // the reset command the module received
    const char* not_sent;     // a reset command it must not have received
    const char* outcome;
};

// GoogleTest finds this by the type's namespace and uses it in messages. Without it a failed case
// would be shown as a dump of the struct's bytes.
void PrintTo(const SuccessCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpgradeSucceeds : public Upgrade, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(UpgradeSucceeds, WritesTheImageAndGivesThePortBack)
{
    const SuccessCase& c = GetParam();
    qpsim::Options o = quick_module();
    o.chip = c.chip;
    o.firmware = c.firmware;
    start_module(o, c.image);
    for (int box : c.boxes) tick(box);
    EXPECT_EQ(upgrade(), 0);
    EXPECT_EQ(final_status(), c.outcome);
    // The std::string makes this a comparison of the characters; two char pointers would be
    // compared by address. Any text other than plain success, left_in_bootloader included, stands
    // for a module the user has to reset.
    EXPECT_EQ(outcome.ending, c.outcome == std::string(success) ? Ending::written : Ending::written_reset_by_hand);
    EXPECT_TRUE(window.message_boxes().empty());
    EXPECT_TRUE(flash_holds_image());
    EXPECT_EQ(sim->counters().erases, c.erases);
    EXPECT_NE(sim->received_bytes().find(c.sent), std::string::npos);
    // An empty string is found at position 0 of any text, so a row without a forbidden command
    // would fail here if it were not skipped.
    if (*c.not_sent) {
        EXPECT_EQ(sim->received_bytes().find(c.not_sent), std::string::npos);
    }
    EXPECT_TRUE(terminal_port_back());
    EXPECT_TRUE(showed("等待模块进入升级模式......"));
    EXPECT_TRUE(showed("串口同步成功, MAC: 28-6D-CD-5A-01-02"));
    EXPECT_TRUE(showed("发送固件中......"));
    EXPECT_TRUE(showed("固件已发送100%......"));
}

using qpsim::Chip;
using qpsim::Firmware;
INSTANTIATE_TEST_SUITE_P(
    Paths, UpgradeSucceeds,
    ::testing::Values(
        SuccessCase{"AtFirmware", Chip::w600, Firmware::w60x, {}, "w600.img", 0, "AT+Z\r\n", "", success},
        SuccessCase{"RtThreadBeforeEsp", Chip::w600, Firmware::rtthread, {idc::reset_rtthread, idc::reset_esp}, "w600.img", 0,
                    "reboot\r\n", "AT+RST", success},
        // The command wins over the lines, which a pseudo-terminal lacks.
        SuccessCase{"EspBeforeLines", Chip::w600, Firmware::esp, {idc::reset_esp, idc::reset_rts}, "w600.img", 0, "AT+RST\r\n",
                    "AT+Z", success},
        // Named .fls, the file holds an .img, which the module starts: seen running.
        SuccessCase{"FlsErasesSecboot", Chip::w600, Firmware::w60x, {}, "w600.fls", 1, "AT+Z\r\n", "", success},
        // A W800 stays in its bootloader after any image.
        SuccessCase{"FlsNameInTheFolder", Chip::w800, Firmware::w60x, {}, "x.FLS.img", 1, "AT+Z\r\n", "", left_in_bootloader},
        SuccessCase{"EraseAllForImg", Chip::w600, Firmware::w60x, {idc::erase_flash}, "w600.img", 3, "AT+Z\r\n", "", success},
        SuccessCase{"EraseAllForFls", Chip::w800, Firmware::w60x, {idc::erase_flash}, "w800.fls", 3, "AT+Z\r\n", "",
                    left_in_bootloader}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Upgrade, ABrokenSecbootPromptsP)
{
    qpsim::Options o = quick_module();
    o.secboot_erased = true;
    start_module(o, "w600.fls");
    EXPECT_EQ(upgrade(), 0);
    // The file is named .fls and holds an .img, which the module starts.
    EXPECT_TRUE(showed(success_reset_by_hand));
    EXPECT_EQ(final_status(), success);
    EXPECT_TRUE(flash_holds_image());
    EXPECT_TRUE(terminal_port_back());
}

TEST_F(Upgrade, LineResetFailsWithoutModemLines)
{
    start_module(quick_module());
    // Ticked alone, so no reset command is sent in its place, unlike in the EspBeforeLines row.
    // The refused line change ends the download before anything is written.
    tick(idc::reset_rts);
    EXPECT_NE(upgrade(), 0);
    EXPECT_EQ(outcome.failure, Failure::reset_failed);
    EXPECT_EQ(window.message_boxes(), std::vector<std::string>{"复位模块失败！"});
    EXPECT_TRUE(sim->flash_image().empty());
    EXPECT_TRUE(terminal_port_back());
}

TEST_F(Upgrade, AMacPrefixOfW800AsksForAnFlsImage)
{
    qpsim::Options o = quick_module();
    o.chip = Chip::w800;
    start_module(o, "w800.img");
    EXPECT_NE(upgrade(), 0);
    EXPECT_EQ(outcome.failure, Failure::use_fls);
    EXPECT_EQ(final_status(), "请使用.fls格式的固件文件（模块仍在升级模式，请复位模块）");
    EXPECT_TRUE(window.message_boxes().empty());
    EXPECT_TRUE(sim->flash_image().empty());
    EXPECT_TRUE(terminal_port_back());
}

TEST_F(Upgrade, StopWhileWaitingForTheBootloader)
{
    qpsim::Options o = quick_module();
    o.faults.no_prompt = true;
    start_module(o);
    on_status = [this](const std::string& text) {
        if (text == "串口同步超时，请手动复位模块") entryupd().store(0);
    };
    EXPECT_NE(upgrade(), 0);
    EXPECT_EQ(outcome.ending, Ending::stopped);
    EXPECT_EQ(outcome.phase, DownloadPhase::sync);
    // The module never prompted, so it is still in its firmware: nothing to say of it.
    EXPECT_FALSE(outcome.module.has_value());
    EXPECT_FALSE(showed("模块仍在升级模式，请复位模块"));
    EXPECT_TRUE(window.message_boxes().empty());
    EXPECT_EQ(final_status(), "串口同步超时，请手动复位模块");
    auto all = status_texts();
    EXPECT_EQ(std::count(all.begin(), all.end(), "串口同步超时，请手动复位模块"), 1);
    EXPECT_TRUE(terminal_port_back());
}

TEST_F(Upgrade, StopDuringTheTransfer)
{
    qpsim::Options o = quick_module();
    o.block_time_ms = 2;
    start_module(o);
    on_status = [this](const std::string& text) {
        if (progress(text) >= 20) entryupd().store(0);
    };
    EXPECT_NE(upgrade(), 0);
    EXPECT_EQ(outcome.ending, Ending::stopped);
    EXPECT_TRUE(showed("固件升级已停止!"));
    EXPECT_EQ(final_status(), "固件升级已停止!（模块仍在升级模式，请复位模块）");
    EXPECT_EQ(outcome.module, ModuleState::in_bootloader);
    EXPECT_TRUE(sim->in_bootloader());
    EXPECT_TRUE(window.message_boxes().empty());
    EXPECT_LT(sim->flash_image().size(), image.size());
    EXPECT_EQ(sim->module_rate(), 115200) << "the bootloader is back at the console rate";
    EXPECT_TRUE(terminal_port_back());
}

// The file button stays usable while a download runs: a new choice during
// the transfer is the next download's. The image that is sent stays the one
// chosen when "启动升级" was pressed.
TEST_F(Upgrade, ANewFileChoiceDuringTheDownloadLeavesTheImageAlone)
{
    qpsim::Options o = quick_module();
    o.block_time_ms = 2;
    start_module(o);
    on_status = [&](const std::string& text) {
        if (progress(text) >= 0) console.firmware = "/another/choice.img";
    };
    console.firmware = image_path;
    ASSERT_GE(open_console(), 0);
    const int result = run_upgrade();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(flash_holds_image());
    EXPECT_TRUE(terminal_port_back());
}

// One misbehaviour of the simulated bootloader and the ending it must lead to. The function
// changes the options before the module starts, and a reply of 0 means that the outcome names no
// reply byte.
struct TransferFault {
    const char* name;
    std::function<void(qpsim::Options&)> fault;
    bool succeeds;
    const char* outcome;
    Failure failure;  // the typed reason of a failure
    int reply = 0;    // the reply byte it names
    bool answers_after = true;  // a stalled bootloader takes no rate packet
};

void PrintTo(const TransferFault& c, std::ostream* os)
{
    *os << c.name;
}

class UpgradeTransfer : public Upgrade, public ::testing::WithParamInterface<TransferFault> {};

TEST_P(UpgradeTransfer, EndsAsTheBootloaderAnswers)
{
    const TransferFault& c = GetParam();
    qpsim::Options o = quick_module();
    c.fault(o);
    start_module(o);
    EXPECT_EQ(upgrade() == 0, c.succeeds);
    EXPECT_EQ(final_status(), c.outcome);
    EXPECT_EQ(outcome.ending, c.succeeds ? Ending::written : Ending::failed);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.reply, c.reply);
    EXPECT_TRUE(window.message_boxes().empty());
    EXPECT_EQ(flash_holds_image(), c.succeeds);
    // After a failure the bootloader must be back at the rate the terminal uses, or the next
    // attempt could not talk to it. A success is left out, and so is the stalled bootloader, which
    // no longer reacts to a packet.
    if (!c.succeeds && c.answers_after) {
        EXPECT_EQ(sim->module_rate(), 115200) << "the bootloader is back at the console rate";
    }
    EXPECT_TRUE(terminal_port_back());
    EXPECT_LT(took, 60s);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UpgradeTransfer,
    ::testing::Values(
        TransferFault{"HundredAndOneNaksThenAck", [](qpsim::Options& o) { o.faults.nak_run = 101; }, true, success,
                      Failure::none},
        TransferFault{"HundredAndTwoNaks", [](qpsim::Options& o) { o.faults.nak_run = 102; }, false, "尝试多次，固件发送失败!（模块仍在升级模式，请复位模块）",
                      Failure::too_many_naks},
        TransferFault{"NaksOnLaterBlocks", [](qpsim::Options& o) { o.faults.nak_every = 3; }, true, success, Failure::none},
        TransferFault{"UnexpectedReply", [](qpsim::Options& o) { o.faults.bad_reply_byte = 0x43; }, false,
                      "未知的协议[43]，固件发送失败，可复位模块重试!（模块仍在升级模式，请复位模块）", Failure::unknown_reply, 0x43},
        TransferFault{"EotAnsweredByNak", [](qpsim::Options& o) { o.faults.eot_nak = true; }, true, success, Failure::none},
        TransferFault{"SilentBootloader", [](qpsim::Options& o) { o.faults.stall_after_blocks = 5; }, false,
                      "模块无应答，固件发送失败，可复位模块重试!（模块仍在升级模式，请复位模块）", Failure::no_reply, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Upgrade, EotAnsweredByNakIsSentAgain)
{
    qpsim::Options o = quick_module();
    o.faults.eot_nak = true;
    start_module(o);
    EXPECT_EQ(upgrade(), 0);
    // The first EOT is refused and the second accepted. The table row with the same fault sees
    // only the good ending; the count shows that the EOT really went out again.
    EXPECT_EQ(sim->counters().eots, 2);
}

TEST_F(Upgrade, SameRatesSendNoRateBackAfterAFailure)
{
    qpsim::Options o = quick_module();
    o.faults.nak_run = 102;
    start_module(o);
    console.front.rates.xcom_bdrate = 115200;
    EXPECT_NE(upgrade(), 0);
    EXPECT_EQ(sim->counters().packets, 2) << "MAC query and one rate packet";
}

TEST_F(Upgrade, UnplugDuringTheTransfer)
{
    qpsim::Options o = quick_module();
    o.block_time_ms = 2;
    start_module(o);
    on_status = [this](const std::string& text) {
        if (progress(text) >= 30 && !sim->vanished()) sim->vanish();
    };
    EXPECT_NE(upgrade(), 0);
    EXPECT_TRUE(showed("串口读写失败，可能串口已断开!"));
    EXPECT_EQ(window.message_boxes(), std::vector<std::string>{"串口打开失败！"});
    EXPECT_EQ(link().fd.load(), -1);
    EXPECT_LT(took, 30s);
    // The outcome carries the system's reason of the failed read or write.
    EXPECT_EQ(outcome.ending, Ending::port_lost);
    EXPECT_EQ(outcome.phase, DownloadPhase::send);
    EXPECT_TRUE(outcome.error == EIO || outcome.error == EPIPE) << std::strerror(outcome.error);
}

TEST_F(Upgrade, UnplugWhileWaitingForTheBootloader)
{
    qpsim::Options o = quick_module();
    o.faults.no_prompt = true;
    start_module(o);
    on_status = [this](const std::string& text) {
        if (text == "等待模块进入升级模式......") sim->vanish();
    };
    EXPECT_NE(upgrade(), 0);
    EXPECT_EQ(status_texts().back(), "串口读写失败，可能串口已断开!");
    EXPECT_EQ(window.message_boxes(), std::vector<std::string>{"串口打开失败！"});
    EXPECT_EQ(link().fd.load(), -1);
    EXPECT_LT(took, 30s);
}

TEST_F(Upgrade, UnplugDuringTheEraseStillTriesAllThree)
{
    start_module(quick_module());
    tick(idc::erase_flash);
    on_status = [this](const std::string& text) {
        if (text == "正在擦除2M flash...") sim->vanish();
    };
    EXPECT_NE(upgrade(), 0);
    auto all = status_texts();
    auto at = std::find(all.begin(), all.end(), "正在擦除2M flash...");
    ASSERT_NE(at, all.end());
    EXPECT_EQ(std::vector<std::string>(at, all.end()),
              (std::vector<std::string>{"正在擦除2M flash...", "正在擦除secboot", "正在擦除flash..."}));
    EXPECT_EQ(window.message_boxes(), (std::vector<std::string>{"擦除IMAGE区域失败！", "串口打开失败！"}));
    EXPECT_EQ(outcome.ending, Ending::port_lost);
    EXPECT_EQ(outcome.phase, DownloadPhase::erase);
    EXPECT_EQ(link().fd.load(), -1);
    EXPECT_LT(took, 30s);
}

// A download rate without a packet of its own: the bootloader gets
// 115200's packet, so the download works only when the port stays there.
struct UnknownRate {
    int rate;
    bool succeeds;
};

void PrintTo(const UnknownRate& c, std::ostream* os)
{
    *os << c.rate << " baud";
}

class UpgradeAtRate : public Upgrade, public ::testing::WithParamInterface<UnknownRate> {};

TEST_P(UpgradeAtRate, RateTheBootloaderDoesNotKnow)
{
    const UnknownRate& c = GetParam();
    start_module(quick_module());
    console.front.rates.xcom_bdrate = c.rate;
    EXPECT_EQ(upgrade() == 0, c.succeeds);
    EXPECT_EQ(flash_holds_image(), c.succeeds);
    EXPECT_TRUE(terminal_port_back());
    EXPECT_LT(took, 60s);
}

INSTANTIATE_TEST_SUITE_P(Rates, UpgradeAtRate, ::testing::Values(UnknownRate{38400, false}, UnknownRate{115200, true}),
                         [](const auto& info) { return "Baud" + std::to_string(info.param.rate); });

// "启动升级" without a usable image leaves the module alone: no reset, no
// ESC, no rate packet; the terminal port stays as it was, and the status
// line says why.
TEST_F(Upgrade, AnImageThatCannotBeUsedLeavesTheModuleAlone)
{
    struct Case {
        const char* what;
        std::function<std::string(const fs::path& dir)> make;  // the path chosen
        const char* status;
    };
    const Case cases[] = {
        {"no image chosen", [](const fs::path&) { return std::string(); }, "请先选择固件文件!"},
        {"missing file", [](const fs::path& d) { return (d / "gone.img").string(); }, "无法读取固件文件，未开始升级!"},
        {"directory",
         [](const fs::path& d) {
             fs::create_directory(d / "folder.img");
             return (d / "folder.img").string();
         },
         "固件不是普通文件，未开始升级!"},
        {"FIFO",
         [](const fs::path& d) {
             EXPECT_EQ(mkfifo((d / "fifo.img").c_str(), 0600), 0);
             return (d / "fifo.img").string();
         },
         "固件不是普通文件，未开始升级!"},
        {"/dev/zero",
         [](const fs::path& d) {
             fs::create_symlink("/dev/zero", d / "zero.img");
             return (d / "zero.img").string();
         },
         "固件不是普通文件，未开始升级!"},
        {"empty file",
         [](const fs::path& d) {
             std::ofstream(d / "empty.img").close();
             return (d / "empty.img").string();
         },
         "固件文件为空，未开始升级!"},
        {"3 MiB",
         [](const fs::path& d) {
             std::ofstream(d / "big.img").close();
             fs::resize_file(d / "big.img", 3 << 20);
             return (d / "big.img").string();
         },
         "固件文件超过2MB，未开始升级!"},
    };
    start_module(quick_module());
    tick(idc::erase_flash);
    const int terminal = open_console();
    ASSERT_GE(terminal, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.make(dir);
        console.firmware = path;
        Outcome refused;
        EXPECT_NE(run_upgrade(&refused), 0);
        EXPECT_EQ(refused.failure, Failure::image_refused);
        EXPECT_EQ(final_status(), c.status);
        EXPECT_TRUE(window.message_boxes().empty());
        EXPECT_EQ(link().fd.load(), terminal) << "the terminal port stays open as it was";
    }
    EXPECT_EQ(sim->reset_count(), 0);
    EXPECT_EQ(sim->received_bytes().find_first_of("\x1b"), std::string::npos) << "an ESC reached the module";
    EXPECT_EQ(sim->received_bytes(), "");
    EXPECT_EQ(sim->counters().packets, 0) << "no rate packet";
    EXPECT_EQ(sim->counters().erases, 0);
}

TEST_F(Upgrade, TheImageIsSentAsCheckedWhenTheFileIsCutMeanwhile)
{
    qpsim::Options o = quick_module();
    o.block_time_ms = 2;
    start_module(o);
    on_status = [this](const std::string& text) {
        // Cuts the file once: afterwards its size is 0 and no longer equals that of the image. The
        // flash can match at the end only if the bytes sent were read before the cut.
        if (progress(text) >= 20 && fs::file_size(image_path) == image.size()) fs::resize_file(image_path, 0);
    };
    EXPECT_EQ(upgrade(), 0);
    EXPECT_EQ(final_status(), success);
    EXPECT_EQ(fs::file_size(image_path), 0u) << "the file was cut during the transfer";
    EXPECT_TRUE(flash_holds_image());
}

// The port goes from the terminal driver to the bootloader driver and back
// without ever being free: a second program that tries it all along the
// download never gets it.
TEST_F(Upgrade, ThePortStaysLockedThroughTheDownload)
{
    start_module(quick_module());
    ASSERT_GE(open_console(), 0);
    console.firmware = image_path;
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::atomic<int> tries{0};
    std::thread other([&] {
        while (!done.load()) {
            int fd = ::open(sim->device_link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ++taken;
            if (fd >= 0) ::close(fd);
            ++tries;
        }
    });
    EXPECT_EQ(run_upgrade(), 0);
    done = true;
    other.join();
    EXPECT_GT(tries.load(), 0);
    EXPECT_EQ(taken.load(), 0) << "another program had the port during the download";
    EXPECT_TRUE(terminal_port_back());
}


// What the image's headers say is known before the module is touched: a
// damaged image is never sent; a file without an image header only when
// the user answers Yes to the question, which defaults to No.
TEST_F(Upgrade, AnImageWhoseHeadersAreWrongLeavesTheModuleAlone)
{
    start_module(quick_module());
    const std::vector<std::uint8_t> sound = image;
    auto flipped = [&](std::size_t at) {
        std::vector<std::uint8_t> b = sound;
        b[at] ^= 0x01;
        return b;
    };
    std::vector<std::uint8_t> cut = sound;
    cut.resize(sound.size() - 100);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Failure failure;
        const char* status;
        bool asked;
    } cases[] = {
        {"header checksum", flipped(0x24), Failure::image_damaged, "固件已损坏：固件头校验错误", false},
        {"body checksum", flipped(sound.size() - 1), Failure::image_damaged, "固件已损坏：固件内容校验错误", false},
        {"length past the end", cut, Failure::image_damaged, "固件已损坏：固件长度超出文件末尾", false},
        {"header cut off", std::vector<std::uint8_t>(sound.begin(), sound.begin() + 40), Failure::image_damaged,
         "固件已损坏：文件在固件头中结束", false},
        {"no image header, answered No", image_bytes(5000), Failure::not_an_image, "不是W600/W800固件", true},
    };
    const int terminal = open_console();
    ASSERT_GE(terminal, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        use_image(c.bytes);
        const std::size_t asked = window.questions().size();
        console.firmware = image_path;
        Outcome refused;
        EXPECT_NE(run_upgrade(&refused), 0);
        EXPECT_EQ(refused.failure, c.failure);
        EXPECT_EQ(final_status(), c.status);
        EXPECT_EQ(window.questions().size(), asked + (c.asked ? 1 : 0));
        EXPECT_EQ(link().fd.load(), terminal) << "the terminal port stays open as it was";
    }
    EXPECT_EQ(window.questions().back(), "不是W600/W800固件，仍要发送吗？");
    EXPECT_TRUE(window.message_boxes().empty());
    EXPECT_EQ(sim->received_bytes(), "") << "no reset, no ESC reached the module";
    EXPECT_EQ(sim->counters().packets, 0);
}

TEST_F(Upgrade, AFileWithoutAnImageHeaderIsSentWhenTheUserSaysYes)
{
    start_module(quick_module());
    use_image(image_bytes(6000));
    window.set_question_answer(true);
    EXPECT_EQ(upgrade(), 0);
    EXPECT_EQ(window.questions(), std::vector<std::string>{"不是W600/W800固件，仍要发送吗？"});
    EXPECT_TRUE(flash_holds_image());
    EXPECT_TRUE(showed("固件已写入，正在确认模块启动......"));
    // Raw data starts nothing: the module still prompts.
    EXPECT_EQ(final_status(), left_in_bootloader);
    EXPECT_EQ(outcome.ending, Ending::written_reset_by_hand);
}

// An image for the other chip is refused once the MAC reply names the
// module's chip, before anything is erased or sent.
TEST_F(Upgrade, AnImageForTheOtherChipIsRefusedAfterTheMac)
{
    const struct {
        Chip module;
        Chip image;
        const char* path;
        const char* status;
    } cases[] = {
        {Chip::w800, Chip::w600, "w600.fls", "固件是W600的，模块是W800（模块仍在升级模式，请复位模块）"},
        {Chip::w600, Chip::w800, "w800.img", "固件是W800的，模块是W600（模块仍在升级模式，请复位模块）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        qpsim::Options o = quick_module();
        o.chip = c.module;
        start_module(o, c.path);
        use_image(module_image(c.image, 8 * 1024));
        EXPECT_NE(upgrade(), 0);
        EXPECT_EQ(outcome.failure, Failure::chip_mismatch);
        EXPECT_EQ(outcome.image_chip, c.image == Chip::w600 ? ChipKind::w600 : ChipKind::w800);
        EXPECT_EQ(final_status(), c.status);
        EXPECT_TRUE(showed("串口同步成功, MAC: 28-6D-CD-5A-01-02"));
        EXPECT_EQ(sim->counters().packets, 1) << "the MAC query alone";
        EXPECT_EQ(sim->counters().erases, 0);
        EXPECT_TRUE(sim->flash_image().empty());
        EXPECT_TRUE(terminal_port_back());
        next_module();
    }
}

// After a W600 .img the module starts its new application: its console
// answers at the console rate, and the next download catches it again.
TEST_F(Upgrade, AW600StartsItsNewImageAndTheNextDownloadSynchronisesAgain)
{
    start_module(quick_module());
    EXPECT_EQ(upgrade(), 0);
    EXPECT_EQ(final_status(), success);
    EXPECT_EQ(outcome.ending, Ending::written);
    EXPECT_TRUE(sim->wait_mode(true, 10s)) << "the application runs";
    const std::string at = "AT\r\n";
    ASSERT_EQ(::write(link().fd.load(), at.data(), at.size()), static_cast<ssize_t>(at.size()));
    std::string answer;
    const auto give_up = Clock::now() + 10s;
    while (answer.find("+OK") == std::string::npos && Clock::now() < give_up) {
        pollfd ready{link().fd.load(), POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[256];
        ssize_t n = ::read(link().fd.load(), buffer, sizeof buffer);
        if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_NE(answer.find("+OK"), std::string::npos) << "the console answers at 115200";
    if (int fd = link().fd.exchange(-1); fd >= 0) close(fd);
    {
        std::lock_guard lock(mutex);
        statuses.clear();
    }
    EXPECT_EQ(upgrade(), 0);
    EXPECT_TRUE(showed("串口同步成功, MAC: 28-6D-CD-5A-01-02"));
    EXPECT_EQ(final_status(), success);
}

// A module that keeps prompting after its image (an .fls, a W800) and that
// no line reset can reach: the user is told to reset it.
TEST_F(Upgrade, AModuleLeftInItsBootloaderIsToBeResetByHand)
{
    const struct {
        Chip chip;
        const char* path;
        const char* success_text;
    } cases[] = {{Chip::w600, "w600.fls", success_reset_by_hand}, {Chip::w600, "w600.img", "固件已写入，正在确认模块启动......"},
                 {Chip::w800, "w800.fls", success_reset_by_hand}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        qpsim::Options o = quick_module();
        o.chip = c.chip;
        start_module(o, c.path);
        use_image(module_fls(c.chip, 4096));
        EXPECT_EQ(upgrade(), 0);
        EXPECT_TRUE(showed(c.success_text));
        EXPECT_EQ(final_status(), left_in_bootloader);
        EXPECT_EQ(outcome.ending, Ending::written_reset_by_hand);
        EXPECT_TRUE(sim->in_bootloader());
        EXPECT_TRUE(flash_holds_image());
        EXPECT_TRUE(terminal_port_back());
        next_module();
    }
}

// Every ending that leaves the module in its bootloader says so, after its
// own reason, when no line reset can reach the module.
TEST_F(Upgrade, AnUnwrittenEndingSaysTheModuleWaitsInItsBootloader)
{
    const struct {
        const char* what;
        Chip chip;
        const char* path;
        std::function<void(qpsim::Options&)> fault;
        bool other_chip;  // the image is the W800's
        Failure failure;
        const char* status;
    } cases[] = {
        {"image for the other chip", Chip::w600, "w800.img", {}, true, Failure::chip_mismatch, "固件是W800的，模块是W600（模块仍在升级模式，请复位模块）"},
        {"W800 without .fls", Chip::w800, "w800.img", {}, false, Failure::use_fls,
         "请使用.fls格式的固件文件（模块仍在升级模式，请复位模块）"},
        {"MAC that is no hex", Chip::w600, "w600.img", [](qpsim::Options& o) { o.mac = "ZZZZZZZZZZZZ"; }, false,
         Failure::mac_unreadable, "模块的MAC应答不是十六进制地址，可复位模块重试!（模块仍在升级模式，请复位模块）"},
        {"unknown reply", Chip::w600, "w600.img", [](qpsim::Options& o) { o.faults.bad_reply_byte = 'Z'; }, false,
         Failure::unknown_reply, "未知的协议[5a]，固件发送失败，可复位模块重试!（模块仍在升级模式，请复位模块）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qpsim::Options o = quick_module();
        o.chip = c.chip;
        if (c.fault) c.fault(o);
        start_module(o, c.path);
        if (c.other_chip) use_image(module_image(Chip::w800, 8 * 1024));
        EXPECT_NE(upgrade(), 0);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(outcome.module, ModuleState::in_bootloader);
        EXPECT_EQ(final_status(), c.status);
        EXPECT_TRUE(window.message_boxes().empty());
        EXPECT_TRUE(sim->in_bootloader());
        EXPECT_TRUE(terminal_port_back());
        next_module();
    }
}


// The new firmware is said to run only when it was seen: its banner or an
// answer to "AT" at the console rate. A module that stays silent or sends
// garbage is said to be written, and not seen starting.
TEST_F(Upgrade, RunningMeansSeenRunning)
{
    const struct {
        const char* what;
        qpsim::Firmware firmware;
        bool silent;
        bool garbage;
        Ending ending;
        const char* status;
    } cases[] = {
        {"AT firmware", qpsim::Firmware::w60x, false, false, Ending::written, success},
        {"RT-Thread shell", qpsim::Firmware::rtthread, false, false, Ending::written, success},
        {"silent", qpsim::Firmware::w60x, true, false, Ending::written_not_seen, "写入完成，未见模块启动"},
        {"garbage", qpsim::Firmware::w60x, false, true, Ending::written_not_seen, "写入完成，未见模块启动"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qpsim::Options o = quick_module();
        o.firmware = c.firmware;
        o.faults.silent_new_image = c.silent;
        o.faults.garbage_new_image = c.garbage;
        start_module(o);
        if (c.firmware == qpsim::Firmware::rtthread) tick(idc::reset_rtthread);
        EXPECT_EQ(upgrade(), 0) << "the image is written";
        EXPECT_TRUE(showed("固件已写入，正在确认模块启动......"));
        EXPECT_EQ(outcome.ending, c.ending);
        EXPECT_EQ(final_status(), c.status);
        EXPECT_EQ(showed(success), c.ending == Ending::written);
        EXPECT_TRUE(flash_holds_image());
        EXPECT_TRUE(sim->in_firmware());
        EXPECT_TRUE(terminal_port_back());
        window.set_check(idc::reset_rtthread, 0);
        next_module();
    }
}

// A stop while the tool looks for the new firmware ends the look: the
// image is written, the module not seen.
TEST_F(Upgrade, AStopDuringTheLookAfterTheWriteClaimsNoRunningModule)
{
    start_module(quick_module());
    on_status = [this](const std::string& text) {
        if (text == "固件已写入，正在确认模块启动......") entryupd().store(0);
    };
    EXPECT_EQ(upgrade(), 0);
    EXPECT_EQ(outcome.ending, Ending::written_not_seen);
    EXPECT_EQ(final_status(), "写入完成，未见模块启动");
    EXPECT_FALSE(showed(success));
    EXPECT_TRUE(flash_holds_image());
}

// DTR wired to the chip's reset, as a test's adapter: a pulse of the line
// restarts the simulated module (a pseudo-terminal has no modem lines).
class ResetWire : public ModemLines {
public:
    explicit ResetWire(qpsim::Simulator& sim) : sim_(sim) {}
    int set_dtr(bool on) override
    {
        if (dtr_ && !on) sim_.reset();
        dtr_ = on;
        return 0;
    }
    int set_rts(bool) override { return 0; }
    void pause_ms(int ms) override { delay_ms(ms); }

private:
    qpsim::Simulator& sim_;
    bool dtr_ = false;
};

// With the reset on the lines the tool brings the module back to its
// application after any ending, and looks for it there.
TEST_F(Upgrade, TheLineResetBringsTheModuleBackAfterEveryEnding)
{
    const struct {
        const char* what;
        Chip chip;
        const char* path;
        bool other_chip;
        bool fls;
        Ending ending;
    } cases[] = {
        {"image for the other chip", Chip::w600, "w800.img", true, false, Ending::failed},
        {"W800 without .fls", Chip::w800, "w800.img", false, false, Ending::failed},
        {"W800 .fls written", Chip::w800, "w800.fls", false, true, Ending::written},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qpsim::Options o = quick_module();
        o.chip = c.chip;
        start_module(o, c.path);
        if (c.other_chip) use_image(module_image(Chip::w800, 8 * 1024));
        if (c.fls) use_image(module_fls(c.chip, 4096));
        ResetWire wire(*sim);
        std::atomic<int> running{1};
        DownloadSettings settings;
        settings.running = &running;
        settings.port = sim->device_link();
        settings.reset = ResetMode::lines;
        settings.lines = &wire;
        settings.sync_bound = 30s;
        struct : DownloadObserver {
            void on_event(const DownloadEvent& e) override
            {
                if (const auto* m = std::get_if<ModuleEvent>(&e)) module = *m;
            }
            std::optional<ModuleEvent> module;
        } events;
        const FirmwareImage firmware = load_firmware_image(image_path.c_str());
        DownloadRun run = download_firmware(settings, -1, image_path.c_str(), firmware, events);
        if (run.handed_back >= 0) release_port(run.handed_back);
        EXPECT_EQ(run.outcome.ending, c.ending);
        EXPECT_EQ(run.outcome.module, ModuleState::running);
        ASSERT_TRUE(events.module.has_value());
        EXPECT_TRUE(events.module->reset_by_lines);
        EXPECT_EQ(sim->reset_count(), 2) << "into the bootloader, and back";
        EXPECT_TRUE(sim->in_firmware());
        next_module();
    }
}

// A sync that runs out while the module's console still talks names the
// reset option its words call for.
TEST_F(Upgrade, AModuleThatDoesNotRestartIsAdvisedTheMatchingResetOption)
{
    const struct {
        const char* what;
        qpsim::Firmware firmware;
        ResetMode reset;
        ResetAdvice advice;
        const char* hint;
    } cases[] = {
        {"RT-Thread shell, AT+Z", qpsim::Firmware::rtthread, ResetMode::at, ResetAdvice::rtthread,
         "串口同步超时：模块运行RT-Thread，请勾选“RT-Thread”复位"},
        {"AT firmware, AT+RST", qpsim::Firmware::w60x, ResetMode::esp, ResetAdvice::at,
         "串口同步超时：模块的AT应答是W60x固件，请取消“ESP”“RT-Thread”“RTS”复位"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qpsim::Options o = quick_module();
        o.firmware = c.firmware;
        start_module(o);
        std::atomic<int> running{1};
        DownloadSettings settings;
        settings.running = &running;
        settings.port = sim->device_link();
        settings.reset = c.reset;
        settings.sync_bound = 3s;
        WindowStatusObserver shown(window);
        DownloadRun run = download_firmware(settings, -1, image_path.c_str(), load_firmware_image(image_path.c_str()), shown);
        if (run.handed_back >= 0) release_port(run.handed_back);
        EXPECT_EQ(run.outcome.ending, Ending::sync_timeout);
        EXPECT_EQ(run.outcome.advice, c.advice);
        EXPECT_FALSE(run.outcome.module.has_value()) << "the module never left its firmware";
        EXPECT_EQ(final_status(), c.hint);
        EXPECT_TRUE(sim->in_firmware());
        next_module();
    }
}

// A reply letter that the bootloader documents is named after the text and
// its hex digits; P means one thing on a W600 and another on a W800.
TEST_F(Upgrade, TheBootloadersLetterIsNamed)
{
    const struct {
        Chip chip;
        const char* path;
        int letter;
        const char* status;
    } cases[] = {
        {Chip::w600, "w600.img", 'P', "未知的协议[50]，固件发送失败，可复位模块重试!（secboot固件头校验错误）"},
        {Chip::w800, "w800.fls", 'P', "未知的协议[50]，固件发送失败，可复位模块重试!（固件不完整或缺少签名）"},
        {Chip::w600, "w600.img", 'I', "未知的协议[49]，固件发送失败，可复位模块重试!（固件太大）"},
        {Chip::w600, "w600.img", 'Z', "未知的协议[5a]，固件发送失败，可复位模块重试!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        qpsim::Options o = quick_module();
        o.chip = c.chip;
        o.faults.bad_reply_byte = c.letter;
        start_module(o, c.path);
        EXPECT_NE(upgrade(), 0);
        EXPECT_EQ(outcome.failure, Failure::unknown_reply);
        EXPECT_EQ(outcome.reply, c.letter);
        EXPECT_EQ(final_status(), std::string(c.status) + "（模块仍在升级模式，请复位模块）");
        next_module();
    }
}

// Damaged images never leave the tool. Sent all the same on a port of the
// test's own, the bootloader refuses them with its letter at the block
// where its check fails, and the outcome's text names it.
TEST_F(Upgrade, ADamagedImageSentAllTheSameEndsOnTheBootloadersLetter)
{
    start_module(quick_module());
    const std::vector<std::uint8_t> sound = image;
    const struct {
        const char* what;
        std::size_t flipped;
        int letter;
        const char* status;
    } cases[] = {
        {"header", 0x24, 'L', "未知的协议[4c]，固件发送失败，可复位模块重试!（固件头校验错误）"},
        {"body", 2000, 'M', "未知的协议[4d]，固件发送失败，可复位模块重试!（固件内容校验错误）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FirmwareImage damaged;
        damaged.check = ImageCheck::ok;
        damaged.bytes = sound;
        damaged.bytes[c.flipped] ^= 0x01;
        std::atomic<int> running{1};
        DownloadSettings settings;
        settings.running = &running;
        settings.sync_bound = 30s;
        BootloaderPort port(running);
        ASSERT_EQ(port.open(sim->device_link().c_str()), uart_ok);
        WindowStatusObserver shown(window);
        Outcome o = talk_to_bootloader(port, settings, "w600.img", damaged, shown);
        port.close();
        EXPECT_EQ(o.failure, Failure::unknown_reply);
        EXPECT_EQ(o.reply, c.letter);
        EXPECT_EQ(o.chip, ChipKind::w600);
        EXPECT_EQ(final_status(), std::string(c.status) + "（模块仍在升级模式，请复位模块）");
    }
    EXPECT_EQ(sim->counters().images_refused, 2);
}

}  // namespace
