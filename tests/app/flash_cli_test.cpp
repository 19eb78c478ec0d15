// "quellport flash" against the simulated module: in-process through
// flash_main, and as the program when it is built.
#include "app/flash_cli.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "serial/terminal_link.h"
#include "serial/terminal_port.h"
#include "terminal/monitor.h"
#include "terminal/port_list.h"
#include "tests/support/as_stranger.h"
#include "tests/support/child_process.h"
#include "tests/support/damaged_image.h"
#include "tests/support/port_holder.h"
#include "tests/support/pty_pair.h"
#include "tests/support/pty_port.h"
#include "tests/support/waiting.h"
#include "tests/upgrade/module_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The status texts these tests look for are the Chinese ones.
class Flash : public ModuleFixture {
protected:
    // The 1 replaces a value already in the environment, so the caller's own locale cannot change
    // which texts appear. Runs that look for English texts pass --lang en, which wins over this
    // variable.
    void SetUp() override { setenv("LC_ALL", "zh_CN.UTF-8", 1); }
    void TearDown() override
    {
        // The variable is removed, not set back to an earlier value: after a test of this fixture
        // the process has no LC_ALL.
        unsetenv("LC_ALL");
        ModuleFixture::TearDown();
    }
    // Calls flash_main in this process with "flash" as argv[0], returns its exit status and leaves
    // what it wrote to standard error in errors. The list is taken by value because argv points
    // into its strings, which flash_main may write to.
    int flash(std::vector<std::string> args)
    {
        // The insertion comes before any pointer is taken: it shifts the strings and may
        // reallocate the vector, which would leave argv dangling.
        args.insert(args.begin(), "flash");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        // The closing null is not counted: {"--port", p, "--image", i} gives argc 5 and six
        // entries in argv.
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        int status = flash_main(static_cast<int>(args.size()), argv.data());
        // Each run replaces the text of the one before, so a test has to check errors before it
        // calls flash again.
        errors = testing::internal::GetCapturedStderr();
        return status;
    }
    std::string errors;
};

TEST_F(Flash, WritesTheImageThroughADevicePath)
{
    start_module(quick_module());
    EXPECT_EQ(flash({"--port", sim->device_link(), "--image", image_path.string()}), 0) << errors;
    EXPECT_TRUE(flash_holds_image());
    EXPECT_NE(errors.find("固件升级成功!"), std::string::npos) << errors;
    // Port names are looked up in the folder this variable names, so a run given a device path
    // must not leave it changed for the runs after it.
    EXPECT_STREQ(getenv("QUELLPORT_DEVICES"), (dir / "dev").c_str()) << "the caller's device folders are restored";
}

TEST_F(Flash, WritesTheImageThroughAComNameWithEveryOption)
{
    start_module(quick_module(), "w600.fls");
    // An .fls: the module stays in its bootloader, at the download rate.
    use_image(module_fls(qpsim::Chip::w600, 8 * 1024));
    EXPECT_EQ(flash({"--port", "COM" + std::to_string(sim->com_number()), "--image", image_path.string(), "--reset", "at",
                     "--erase", "--baud", "921600", "--console-baud", "115200"}),
              0)
        << errors;
    EXPECT_TRUE(flash_holds_image());
    EXPECT_EQ(sim->counters().erases, 3);
    EXPECT_EQ(sim->module_rate(), 921600);
}

TEST_F(Flash, ReportsWhyItFailed)
{
    qpsim::Options o = quick_module();
    // The module takes its reset but its bootloader never prompts, so only the time limit of 2 s
    // can end the first run.
    o.faults.no_prompt = true;
    start_module(o);
    auto start = Clock::now();
    EXPECT_EQ(flash({"--port", sim->device_link(), "--image", image_path.string(), "--sync-timeout", "2"}), 1);
    // A loose bound: it leaves room for the reset and a slow machine, and still fails if the run
    // ignores its 2 s.
    EXPECT_LT(Clock::now() - start, 30s);
    EXPECT_NE(errors.find("did not prompt within 2 s"), std::string::npos) << errors;

    // Exit status 1 stands for a run that had the port and then failed. Status 2, as for the held
    // port below, means the run was refused before it had one.
    EXPECT_EQ(flash({"--port", sim->device_link(), "--image", image_path.string(), "--reset", "rts"}), 1);
    EXPECT_NE(errors.find("复位模块失败！"), std::string::npos) << errors;

    // Another program holds the port.
    int holder = open(sim->device_link().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // A flock belongs to the open file description, so this descriptor also shuts out a second
    // open within the same process, and the test can play the other program itself. LOCK_NB makes
    // a lock that is already taken fail the test instead of blocking it.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(flash({"--lang", "en", "--port", sim->device_link(), "--image", image_path.string()}), 2);
    close(holder);
    EXPECT_NE(errors.find(sim->device_link() + ": The port is held by another program"), std::string::npos) << errors;
}

// Ctrl-C acts as the stop button: while the module is not yet caught it is
// a stop, not a failure of the synchronisation.
TEST_F(Flash, CtrlCWhileWaitingForTheBootloaderIsAStop)
{
    qpsim::Options o = quick_module();
    o.faults.no_prompt = true;
    start_module(o);
    std::thread ctrl_c([&] {
        // The reset command shows that the run has the port and is under way. SIGINT goes to the
        // whole process, and while its default action still held it would end the test program. If
        // the command never comes, no signal is sent and the run ends at its own time limit.
        if (sim->wait_received("AT+Z\r\n", 30s)) kill(getpid(), SIGINT);
    });
    // The limit of 60 s is longer than the 30 s the thread may wait, so the signal ends the run
    // and not the timeout.
    EXPECT_EQ(flash({"--port", sim->device_link(), "--image", image_path.string(), "--sync-timeout", "60"}), 1);
    ctrl_c.join();
    // Cuts out the last line. The search starts at size - 2 to pass over the final newline: in
    // "a\nbc\n", of size 5, it starts at 3, finds the newline at 1 and yields "bc\n". With no
    // earlier newline, npos + 1 is 0 and the whole text is taken.
    std::string last = errors.substr(errors.rfind('\n', errors.size() - 2) + 1);
    EXPECT_EQ(last, "quellport flash: stopped\n") << errors;
    EXPECT_EQ(errors.find("failed"), std::string::npos) << errors;
}

TEST_F(Flash, NamesTheDeviceOfAMissingPort)
{
    start_module(quick_module());
    EXPECT_EQ(flash({"--lang", "en", "--port", "COM150", "--image", image_path.string()}), 2);
    // COM101 is ttyUSB0, so COM150 is ttyUSB49, and the message can name the device that is
    // missing. For COM400 below it names none.
    EXPECT_NE(errors.find("COM150: no serial device ttyUSB49 in " + (dir / "dev").string()), std::string::npos) << errors;
    EXPECT_EQ(flash({"--lang", "en", "--port", "COM400", "--image", image_path.string()}), 2);
    EXPECT_NE(errors.find("COM400: no such port"), std::string::npos) << errors;
}

// What the module saw of a download that was refused: nothing at all.
::testing::AssertionResult module_left_alone(const qpsim::Simulator& sim)
{
    // Resets, received bytes and bootloader packets are checked in turn, and the first trace found
    // is the one the failed assertion reports.
    if (sim.reset_count() != 0) return ::testing::AssertionFailure() << "the module was reset";
    if (!sim.received_bytes().empty()) return ::testing::AssertionFailure() << "the module received " << sim.received_bytes();
    if (sim.counters().packets != 0) return ::testing::AssertionFailure() << "the bootloader got a packet";
    return ::testing::AssertionSuccess();
}

// The reasons of the window's status line, in English on standard error,
// with the exit status of a port that cannot be had or is not there (2).
TEST_F(Flash, SaysWhyThePortDoesNotOpen)
{
    start_module(quick_module());
    const fs::path dangling = dir / "dev" / "ttyS7";
    // The link is there but its target never was, as when an adapter is pulled and its name stays
    // behind. COM8 is ttyS7, so the run finds the entry and must report a vanished device, not a
    // missing port.
    fs::create_symlink(dir / "unplugged", dangling);
    struct Case {
        const char* what;
        std::string port;
        const char* holder;  // a program that holds the module's port, nullptr for none
        int status;
        // Searched for as a part of the output, so the texts for a held port can stop before the
        // PID, which differs from run to run.
        std::string says;
    };
    const Case cases[] = {
        {"vanished", "COM8", nullptr, 2,
         "quellport flash: COM8: The port's device has vanished: " + dangling.string() + " -> " +
             (dir / "unplugged").string() + "\n"},
        {"held by ModemManager", sim->device_link(), "ModemManager", 2,
         "quellport flash: " + sim->device_link() + ": The port is held by another program: ModemManager (PID "},
        {"held by brltty", sim->device_link(), "brltty", 2, "; brltty (for braille displays) takes USB serial adapters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PortHolder> holder;
        if (c.holder) {
            // The holder lives for one pass of the loop and gives the port up before the next case
            // takes it.
            holder = std::make_unique<PortHolder>(sim->device_link(), c.holder);
            // Without this check a holder that failed to start would let the run through, and it
            // would write to the module.
            ASSERT_TRUE(holder->holding());
        }
        EXPECT_EQ(flash({"--lang", "en", "--port", c.port, "--image", image_path.string()}), c.status);
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    }
    EXPECT_TRUE(module_left_alone(*sim));
}

TEST_F(Flash, SaysWhichGroupToJoinWithoutPermission)
{
    // Root is needed to give the device away with chown and to run as someone else. Root itself
    // would not be stopped by the mode bits.
    if (geteuid() != 0) GTEST_SKIP() << "only root can open the device as a second user";
    start_module(quick_module());
    const group* dialout = getgrnam("dialout");
    // A system without a dialout group gets the bare group id 20, and the message is then expected
    // to show the number in place of a name.
    const gid_t gid = dialout ? dialout->gr_gid : 20;
    const std::string name = dialout ? dialout->gr_name : "20";
    // Owner and mode belong to the device behind the link, while the message is expected to name
    // the link.
    const std::string device = fs::canonical(sim->device_link()).string();
    ASSERT_EQ(chown(device.c_str(), 0, gid), 0);
    // Owner and group may read and write, others nothing: the second user is refused by this mode
    // alone.
    ASSERT_EQ(chmod(device.c_str(), 0660), 0);
    // Others get the right to pass through both folders, and below to read the image. Otherwise
    // the run would fail on a path or on the image before it came to the device's permission.
    for (const fs::path& p : {dir, dir / "dev"}) fs::permissions(p, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(image_path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string com = "COM" + std::to_string(sim->com_number());
    // Status and output come back joined in one string, the only result as_stranger hands over.
    // The operator takes errors by reference and reads it after flash has returned, so the text is
    // that of this run.
    auto said = as_stranger(
        [&] { return std::to_string(flash({"--lang", "en", "--port", com, "--image", image_path.string()})) + " " + errors; });
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(*said, "2 quellport flash: " + com + ": No permission to open the port's device " + sim->device_link() +
                         ", it belongs to the group " + name + "; join it: sudo adduser $USER " + name +
                         ", then log in again\n");
    EXPECT_TRUE(module_left_alone(*sim));
}

TEST_F(Flash, RefusesWhatCannotBeAnImageBeforeTouchingTheModule)
{
    struct Case {
        const char* what;
        // Returns void because the FIFO case uses ASSERT_EQ, which may only stand in a function
        // without a result. A failure there leaves the lambda, not the test.
        std::function<void(const fs::path&)> make;
        const char* says;
    };
    // The refusal must not depend on reading the file through: /dev/zero has no end, and a plain
    // open of a FIFO for reading waits for a writer.
    const Case cases[] = {
        {"empty file", [](const fs::path& p) { std::ofstream(p).close(); }, "the file is empty"},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"/dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"3 MiB",
         [](const fs::path& p) {
             std::ofstream(p).close();
             // Grows the file to 3145728 bytes, over the limit of 2097152, without writing the
             // data.
             fs::resize_file(p, 3 << 20);
         },
         "larger than 2 MiB"},
    };
    start_module(quick_module());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = dir / "refused.img";
        // Clears what the case before left under the same name, be it a directory, a FIFO or a
        // link. A link is removed itself, not its target, so /dev/zero stays.
        fs::remove_all(path);
        c.make(path);
        EXPECT_EQ(flash({"--port", sim->device_link(), "--image", path.string()}), 2);
        EXPECT_NE(errors.find("refused image " + path.string() + ": " + c.says), std::string::npos) << errors;
        EXPECT_TRUE(module_left_alone(*sim));
    }
}

TEST_F(Flash, SendsTheImageAsCheckedWhenTheFileIsCutMeanwhile)
{
    qpsim::Options o = quick_module();
    // Slows the blocks down so that the other thread can act while the transfer is still going on.
    o.block_time_ms = 2;
    start_module(o);
    std::atomic<bool> done{false};
    std::thread cutter([&] {
        // The done flag ends the wait when the run is over before five blocks were seen, so that
        // join does not sit out the whole wait.
        wait_until([&] { return done.load() || sim->block_count() >= 5; });
        fs::resize_file(image_path, 1000);
    });
    int status = flash({"--port", sim->device_link(), "--image", image_path.string()});
    done = true;
    cutter.join();
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(fs::file_size(image_path), 1000u) << "the file was cut during the transfer";
    // The file has lost its tail by now, so a complete flash shows that the run sent the bytes it
    // had read for the check and did not go back to the file.
    EXPECT_TRUE(flash_holds_image());
}

TEST_F(Flash, AfterAnUnplugTheLastLineNamesTheCause)
{
    qpsim::Options o = quick_module();
    o.block_time_ms = 2;
    start_module(o);
    std::atomic<bool> done{false};
    std::thread unplug([&] {
        // The port is pulled only in a run that is still going. After done the wait ends without
        // an unplug, and the checks below then fail.
        if (wait_until([&] { return done.load() || sim->block_count() >= 5; }) && !done) sim->vanish();
    });
    int status = flash({"--port", "COM" + std::to_string(sim->com_number()), "--image", image_path.string()});
    done = true;
    unplug.join();
    EXPECT_EQ(status, 1);
    std::string last = errors.substr(errors.rfind('\n', errors.size() - 2) + 1);
    EXPECT_EQ(last, "quellport flash: failed: 串口读写失败，可能串口已断开! (串口打开失败！)\n") << errors;
}

TEST_F(Flash, DrawsAProgressBarWhenStandardErrorIsATerminal)
{
    start_module(quick_module());
    // flash() is of no use here: its capture sends standard error to a file, and the bar is drawn
    // only on a terminal. The test puts a pseudo-terminal in place of descriptor 2 instead.
    PtyPair terminal;
    int slave = open(terminal.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    std::string shown;
    // Reading goes on beside flash_main because a terminal's buffer is small, and a full one would
    // block the writer. The string belongs to this thread until join.
    std::thread reader([&] { shown = terminal.receive(1 << 20, 2s); });
    // Flushed before each switch of the descriptor, so that text still buffered goes to the side
    // it was written for.
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(slave, STDERR_FILENO);
    std::string port = sim->device_link(), path = image_path.string();
    std::string a0 = "flash", a1 = "--port", a3 = "--image";
    char* argv[] = {a0.data(), a1.data(), port.data(), a3.data(), path.data(), nullptr};
    int status = flash_main(5, argv);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(slave);
    reader.join();
    EXPECT_EQ(status, 0);
    // The carriage return puts the cursor back at the start of the line, so each drawing of the
    // bar covers the last.
    EXPECT_NE(shown.find("\r[########################################] 100%"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("固件已发送"), std::string::npos) << "progress only as the bar";
    EXPECT_NE(shown.find("固件升级成功!"), std::string::npos) << shown;
}

// What the image's headers say, before the module is touched: a damaged
// image is never sent; a file without an image header only with
// --no-image-check, and then the module, holding raw data, keeps prompting.
TEST_F(Flash, ChecksTheImageHeadersBeforeTouchingTheModule)
{
    start_module(quick_module());
    const std::vector<std::uint8_t> sound = image;
    // One changed bit is enough. At 0x24 it falls in the header and breaks that checksum; in the
    // last byte it falls in the body and leaves the header sound.
    auto flipped = [&](std::size_t at) { return with_bit_flipped(sound, at); };
    // The header is unchanged and still gives the full length, which the shortened file no longer
    // has.
    const std::vector<std::uint8_t> cut = cut_short(sound, 100);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> options;
        const char* says;
    } cases[] = {
        {"header checksum", flipped(0x24), {}, "damaged image: header checksum wrong"},
        {"body checksum", flipped(sound.size() - 1), {}, "damaged image: body checksum wrong"},
        {"length past the end", cut, {}, "damaged image: the length field runs past the end of the file"},
        {"damaged, with --no-image-check", flipped(0x24), {"--no-image-check"}, "damaged image: header checksum wrong"},
        {"no image header", image_bytes(5000), {}, "not a W600/W800 image (no image header at its start); --no-image-check"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        use_image(c.bytes);
        std::vector<std::string> args = {"--port", sim->device_link(), "--image", image_path.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(flash(args), 2);
        EXPECT_NE(errors.find("quellport flash: refused image " + image_path.string() + ": " + c.says), std::string::npos)
            << errors;
        EXPECT_TRUE(module_left_alone(*sim));
    }
    use_image(image_bytes(5000));
    // The same kind of bytes that was refused above for want of a header now goes through, and the
    // status is 0 because the write itself succeeded.
    EXPECT_EQ(flash({"--port", sim->device_link(), "--image", image_path.string(), "--no-image-check"}), 0) << errors;
    EXPECT_TRUE(flash_holds_image());
    EXPECT_NE(errors.find("固件已写入，正在确认模块启动......\n固件已写入，模块仍在升级模式，请复位模块\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("quellport flash: written, reset by hand\n"), std::string::npos) << errors;
}

// The module's chip against the image's, in the run's words: the other
// chip's image is refused after the MAC, before anything is erased or sent.
TEST_F(Flash, RefusesAnImageForTheOtherChip)
{
    qpsim::Options o = quick_module();
    o.chip = qpsim::Chip::w800;
    start_module(o, "w600.fls");
    use_image(module_image(qpsim::Chip::w600, 8 * 1024));
    // The image is sound, so it passes the check of the file and the run goes as far as the
    // module. That is why the status is 1 here and not the 2 of a refused image.
    EXPECT_EQ(flash({"--port", sim->device_link(), "--image", image_path.string()}), 1);
    EXPECT_NE(errors.find("quellport flash: failed: 固件是W600的，模块是W800"), std::string::npos) << errors;
    EXPECT_EQ(sim->counters().erases, 0);
    EXPECT_TRUE(sim->flash_image().empty());
}

// The last line says what became of the module: written and running says
// nothing, written and not seen is its own verdict with exit status 0, an
// unwritten ending names the bootloader the module waits in, and a sync
// that ran out while the module's console talked names the reset option.
TEST_F(Flash, TheVerdictSaysWhatBecameOfTheModule)
{
    const struct {
        const char* what;
        std::function<void(qpsim::Options&)> module;
        // Swaps the image and not the module: a W800 image meets the W600 module.
        bool other_chip;
        std::vector<std::string> options;
        int status;
        // nullptr means that no line starting with the program's name may appear at all, only the
        // success text.
        const char* verdict;
    } cases[] = {
        {"running", [](qpsim::Options&) {}, false, {}, 0, nullptr},
        {"silent", [](qpsim::Options& o) { o.faults.silent_new_image = true; }, false, {}, 0,
         "quellport flash: written, not seen starting\n"},
        {"garbage", [](qpsim::Options& o) { o.faults.garbage_new_image = true; }, false, {}, 0,
         "quellport flash: written, not seen starting\n"},
        {"other chip", [](qpsim::Options&) {}, true, {}, 1,
         "quellport flash: failed: 固件是W800的，模块是W600（模块仍在升级模式，请复位模块）\n"},
        {"MAC no hex", [](qpsim::Options& o) { o.mac = "ZZZZZZZZZZZZ"; }, false, {}, 1,
         "quellport flash: failed: 模块的MAC应答不是十六进制地址，可复位模块重试!（模块仍在升级模式，请复位模块）\n"},
        {"RT-Thread", [](qpsim::Options& o) { o.firmware = qpsim::Firmware::rtthread; }, false, {"--sync-timeout", "2"}, 1,
         "quellport flash: the bootloader did not prompt within 2 s; 模块运行RT-Thread，请勾选“RT-Thread”复位\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from fresh options, so a fault set for one module does not carry over
        // to the next.
        qpsim::Options o = quick_module();
        c.module(o);
        start_module(o);
        if (c.other_chip) use_image(module_image(qpsim::Chip::w800, 8 * 1024));
        std::vector<std::string> args = {"--port", sim->device_link(), "--image", image_path.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(flash(args), c.status) << errors;
        if (c.verdict) {
            EXPECT_NE(errors.find(c.verdict), std::string::npos) << errors;
        } else {
            EXPECT_EQ(errors.find("quellport flash:"), std::string::npos) << errors;
            EXPECT_NE(errors.find("固件升级成功!"), std::string::npos) << errors;
        }
        // Takes the module down by hand, since the fixture does so only after the whole test. The
        // simulator goes before its folder, and the variable is cleared so that it does not point
        // into a removed folder. After the last case TearDown finds sim already empty.
        sim->stop();
        sim.reset();
        unsetenv("QUELLPORT_DEVICES");
        fs::remove_all(dir);
    }
}

TEST(FlashArguments, AreChecked)
{
    // IMAGE stands for a small image file, which passes the image check.
    TempDir dir;
    const std::string image = dir.path() + "/w600.img";
    write_file(image, module_image(qpsim::Chip::w600, 100));
    // No module runs in this test: the refused cases have to end at their arguments.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--help"}, 0, ""},
        {{}, 2, "--port and --image are required"},
        {{"--port", "COM1"}, 2, "--port and --image are required"},
        {{"--port", "COM1", "--image", "/nonexistent/x.img"}, 2, "cannot read /nonexistent/x.img: No such file or directory"},
        {{"--port", "COMx", "--image", "IMAGE"}, 2, "not a COM name"},
        {{"--port", "/nonexistent/tty", "--image", "IMAGE"}, 2, "not a serial device"},
        {{"--port", "COM1", "--image", "IMAGE", "--reset", "button"}, 2, "bad value for --reset"},
        {{"--port", "COM1", "--image", "IMAGE", "--baud", "fast"}, 2, "bad value for --baud"},
        // The bootloader has no rate packet for these: it would stay at
        // 115200 while the port changes.
        {{"--port", "COM1", "--image", "IMAGE", "--baud", "9600"}, 2, "bad value for --baud: 9600"},
        {{"--port", "COM1", "--image", "IMAGE", "--baud", "38400"}, 2, "bad value for --baud: 38400"},
        {{"--port", "COM1", "--image", "IMAGE", "extra"}, 2, "unexpected argument"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        for (std::string& a : args)
            if (a == "IMAGE") a = image;
        args.insert(args.begin(), "flash");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int status = flash_main(static_cast<int>(args.size()), argv.data());
        // Both captures end before the checks, because googletest prints failures to standard
        // output and a capture still open would swallow them.
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // Only --help ends with 0. Its text goes to standard output and has to name every option
        // listed here.
        if (c.status == 0) {
            for (const char* option : {"--port", "--image", "--reset", "--erase", "--baud", "--console-baud", "--sync-timeout",
                                       "--no-image-check"})
                EXPECT_NE(out.find(option), std::string::npos) << option;
        }
    }
}

#ifdef QUELLPORT_BINARY
// Two programs on one port: this test plays the window, the program is
// "quellport flash". Whichever comes second is refused and told the holder.
TEST_F(Flash, TheProgramIsRefusedAPortTheWindowHolds)
{
    start_module(quick_module());
    HeadlessWindow window;
    TerminalLink window_port;
    // Opens the port the way the window does, so the program meets the window's own lock and not
    // one made up for the test.
    window_port.fd = open_terminal_sequence(window, sim->com_number(), false, 115200);
    ASSERT_GE(window_port.fd.load(), 0);
    fs::path log = dir / "flash.log";
    ChildProcess program(
        {QUELLPORT_BINARY, "flash", "--lang", "en", "--port", sim->device_link(), "--image", image_path.string()}, {},
        log.string());
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(60s), 2);
    // Closed only after the program has ended, so the port was held for the whole of its run.
    window_port.close();
    std::ifstream in(log);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    // The holder is this process, so the text carries the test program's own name: renaming that
    // program means changing it here.
    EXPECT_NE(text.find("The port is held by another program: flash_cli_test (PID " + std::to_string(getpid()) + ")"),
              std::string::npos)
        << text;
    EXPECT_TRUE(module_left_alone(*sim));
}

TEST_F(Flash, TheWindowIsRefusedAPortTheProgramHolds)
{
    qpsim::Options o = quick_module();
    // With no prompt and a limit of 60 s the program stays on the port for as long as the window
    // needs to try it.
    o.faults.no_prompt = true;
    start_module(o);
    ChildProcess program({QUELLPORT_BINARY, "flash", "--port", sim->device_link(), "--image", image_path.string(),
                          "--sync-timeout", "60"},
                         {}, (dir / "flash.log").string());
    ASSERT_TRUE(program.started());
    // The program has the port once the module was told to reset.
    ASSERT_TRUE(sim->wait_received("AT+Z\r\n", 30s));
    HeadlessWindow window;
    // Fills the list and selects the port, so it has to come before the settings are read from the
    // window.
    fill_comlist(window);
    std::string status;
    window.on_set_text = [&](int id, const std::string& text) {
        // Keeps the first status text only; later ones do not replace it.
        if (id == idc::status && status.empty()) status = text;
    };
    ConsoleSession session(read_console_settings(window, {}));
    // Called directly and not as a thread: it returns once the port is refused, so status needs no
    // lock.
    com_thread_entry(window, session);
    window.on_set_text = nullptr;
    EXPECT_EQ(window.message_boxes(), std::vector<std::string>{"串口打开失败！"});
    // rfind from position 0 can match only at the start, so this asks whether the text begins with
    // these words; the PID after them varies.
    EXPECT_EQ(status.rfind("串口已被其他程序占用: quellport (PID ", 0), 0u) << status;
    EXPECT_EQ(session.share->link.fd.load(), -1);
    // Ends the program, which would otherwise wait out its 60 s. The signal counts as a stop, with
    // exit status 1.
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(30s), 1);
}

TEST_F(Flash, TheProgramWritesTheImage)
{
    start_module(quick_module());
    fs::path log = dir / "flash.log";
    ChildProcess program({QUELLPORT_BINARY, "flash", "--port", sim->device_link(), "--image", image_path.string()}, {},
                         log.string());
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(60s), 0);
    // Read after the program has ended, when the log is complete.
    std::ifstream in(log);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("固件升级成功!"), std::string::npos) << text;
    EXPECT_TRUE(flash_holds_image());
}
#endif

}  // namespace
