// "quellport flash" on several simulated modules at once, run as a program:
// every module written or failing alone, the summary, the report, Ctrl-C.
// This test program is also the program the tests run (/proc/self/exe):
// its main runs "flash" as quellport's main does.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <atomic>
#include <map>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

#include "app/flash_cli.h"
#include "sim/crc.h"
#include "tests/support/pty_pair.h"
#include "tests/support/waiting.h"
#include "tests/support/report_lines.h"
#include "tests/upgrade/module_fixture.h"

extern char** environ;

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "flash") return flash_main(argc - 1, argv + 1);
    // The texts these tests look for are the Chinese ones.
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The summary line of a port: its words after the port.
std::vector<std::string> summary_row(const std::string& out, const std::string& port)
{
    for (const std::string& line : lines_of(out)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first != port) continue;
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        return row;
    }
    return {};
}

// A run of "quellport flash" as a program: standard output and error into
// files (or standard error onto a terminal), in a process group of its own
// as a shell's foreground job is, so that Ctrl-C can reach the whole group.
class FlashProgram {
public:
    // out_fd, when given, is standard output instead of the file.
    FlashProgram(const std::vector<std::string>& args, const fs::path& dir, const std::string& terminal = {}, int out_fd = -1)
        : out_(dir / ("out-" + std::to_string(++count_))), err_(dir / ("err-" + std::to_string(count_)))
    {
        std::vector<std::string> all = {"/proc/self/exe", "flash"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (out_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (terminal.empty())
            posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        else
            posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~FlashProgram()
    {
        if (pid_ > 0 && !reaped_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    FlashProgram(const FlashProgram&) = delete;
    FlashProgram& operator=(const FlashProgram&) = delete;

    // The exit status; -1 when the run outlived bound (it is killed) or a signal ended it.
    int wait(std::chrono::milliseconds bound = 120s)
    {
        if (pid_ <= 0) return -1;
        int status = 0;
        bool ended = wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, bound);
        if (!ended) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        reaped_ = true;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A signal to the whole group, as a terminal sends Ctrl-C, or to the run alone.
    void signal(int sig, bool group) const { kill(group ? -pid_ : pid_, sig); }

    std::string out() const { return read_text(out_); }
    std::string err() const { return read_text(err_); }

private:
    static inline int count_ = 0;
    fs::path out_, err_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

std::string mac_text(const std::string& hex12)
{
    std::string text;
    for (std::size_t i = 0; i < 12; i += 2) text += (i ? "-" : "") + hex12.substr(i, 2);
    return text;
}

class ManyModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/flash-many-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        fs::create_directory(dir / "dev");
        setenv("QUELLPORT_DEVICES", (dir / "dev").c_str(), 1);
        // A W600 application: the modules start it after the download.
        image_path = dir / "module.fls";
        use_image(module_image(qpsim::Chip::w600, 40 * 1024 + 100));
        report = dir / "record.csv";
    }
    void TearDown() override
    {
        for (auto& s : sims) s->stop();
        unsetenv("QUELLPORT_DEVICES");
        fs::remove_all(dir);
    }
    // A module published as dir/dev/ttyS<k>, k the number of modules before it.
    qpsim::Simulator& add_module(qpsim::Options o, const std::string& mac)
    {
        o.mac = mac;
        sims.push_back(std::make_unique<qpsim::Simulator>(o));
        qpsim::Simulator& s = *sims.back();
        EXPECT_TRUE(s.start((dir / "dev").string(), static_cast<int>(sims.size()) - 1));
        EXPECT_TRUE(s.wait_mode(true, 10s));
        return s;
    }
    void use_image(std::vector<std::uint8_t> bytes)
    {
        image = std::move(bytes);
        write_file(image_path, image);
    }
    static std::string com(const qpsim::Simulator& s) { return "COM" + std::to_string(s.com_number()); }
    // The flash holds the image, its last block filled up with zeros.
    bool holds_image(const qpsim::Simulator& s) const
    {
        std::vector<std::uint8_t> expected = image;
        expected.resize((image.size() + 1023) / 1024 * 1024, 0x00);
        return s.flash_image() == expected;
    }
    std::string image_crc() const
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", qpsim::crc32_ieee(image.data(), image.size()));
        return text;
    }
    // The report's lines by port, each line's fields; the header checked.
    std::map<std::string, std::vector<std::string>> report_rows(std::size_t expected_lines) const
    {
        std::vector<std::string> lines = lines_of(read_text(report));
        EXPECT_EQ(lines.size(), expected_lines + 1) << read_text(report);
        std::map<std::string, std::vector<std::string>> rows;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == 0) {
                EXPECT_EQ(lines[0], "time,port,device,mac,image,size,crc32,outcome,seconds,reason");
                continue;
            }
            std::vector<std::string> f = csv_fields(lines[i]);
            EXPECT_EQ(f.size(), 10u) << lines[i];
            if (f.size() == 10) rows[f[1]] = f;
        }
        return rows;
    }
    // One report line: everything but the time's value and the seconds.
    void expect_row(const std::vector<std::string>& f, const std::string& port, const std::string& device, const std::string& mac,
                    const std::string& outcome, const std::string& reason) const
    {
        ASSERT_EQ(f.size(), 10u);
        EXPECT_TRUE(std::regex_match(f[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << f[0];
        EXPECT_EQ(f[1], port);
        EXPECT_EQ(f[2], device);
        EXPECT_EQ(f[3], mac);
        EXPECT_EQ(f[4], image_path.string());
        EXPECT_EQ(f[5], std::to_string(image.size()));
        EXPECT_EQ(f[6], image_crc());
        EXPECT_EQ(f[7], outcome);
        EXPECT_GT(std::stod(f[8]), 0.0);
        EXPECT_EQ(f[9], reason);
    }

    fs::path dir, image_path, report;
    std::vector<std::uint8_t> image;
    std::vector<std::unique_ptr<qpsim::Simulator>> sims;
};

TEST_F(ManyModules, WritesEveryModuleAndAVanishedPortFailsAlone)
{
    qpsim::Options repeating = quick_module();
    repeating.faults.nak_every = 3;
    // Modules of both chips, each with its chip's image, are in the test below.
    qpsim::Options esp = quick_module();
    esp.firmware = qpsim::Firmware::esp;
    qpsim::Options unplugged = quick_module();
    unplugged.block_time_ms = 50;  // slow enough to be unplugged half-way
    qpsim::Simulator& a = add_module(repeating, "0A0000000001");
    qpsim::Simulator& b = add_module(esp, "0B0000000002");
    qpsim::Simulator& c = add_module(unplugged, "0C0000000003");
    // The module's names go with it.
    std::string port_c = com(c), device_c = c.device_path();

    FlashProgram run({"--port", com(a), "--port", b.device_link(), "--port", port_c, "--image", image_path.string(), "--report",
                      report.string()},
                     dir);
    ASSERT_TRUE(wait_until([&] { return c.block_count() >= 3; }));
    c.vanish();
    EXPECT_EQ(run.wait(), 1) << run.err();

    EXPECT_TRUE(holds_image(a));
    EXPECT_GT(a.counters().naks, 0) << "the repeated blocks went again";
    EXPECT_TRUE(holds_image(b));
    std::string out = run.out(), err = run.err();
    for (const auto& [port, mac] : {std::pair{com(a), "0A-00-00-00-00-01"}, std::pair{b.device_link(), "0B-00-00-00-00-02"}}) {
        std::vector<std::string> row = summary_row(out, port);
        ASSERT_EQ(row.size(), 4u) << out;
        EXPECT_EQ(row[0], mac);
        EXPECT_EQ(row[1], "ok");
    }
    // The reason names the unplug first, then the failed reopen after it.
    const std::string unplug_reason = "串口读写失败，可能串口已断开! (串口打开失败！)";
    std::vector<std::string> failed = summary_row(out, port_c);
    ASSERT_EQ(failed.size(), 6u) << out;
    EXPECT_EQ(failed[0], "0C-00-00-00-00-03");
    EXPECT_EQ(failed[1], "failed");
    EXPECT_EQ(failed[4] + " " + failed[5], unplug_reason);
    EXPECT_NE(out.find("2 of 3 modules written"), std::string::npos) << out;

    // Without a terminal, every event is a line behind its port.
    for (const std::string& port : {com(a), b.device_link()}) {
        EXPECT_NE(err.find(port + ": 串口同步成功, MAC: "), std::string::npos) << err;
        EXPECT_NE(err.find(port + ": 固件升级成功，需手动复位模块!"), std::string::npos) << err;
    }
    EXPECT_NE(err.find(port_c + ": 串口读写失败，可能串口已断开!"), std::string::npos) << err;

    auto rows = report_rows(3);
    expect_row(rows[com(a)], com(a), a.device_path(), "0A-00-00-00-00-01", "ok", "");
    expect_row(rows[b.device_link()], b.device_link(), b.device_path(), "0B-00-00-00-00-02", "ok", "");
    expect_row(rows[port_c], port_c, device_c, "0C-00-00-00-00-03", "failed", unplug_reason);
}

// Written or not is the outcome each run tells: a W800 refuses an image
// that is not .fls before anything is written, its MAC never counted as read.
TEST_F(ManyModules, EachModuleIsJudgedByTheOutcomeItsRunTells)
{
    qpsim::Options w800 = quick_module();
    w800.chip = qpsim::Chip::w800;
    qpsim::Simulator& a = add_module(quick_module(), "0A0000000001");
    qpsim::Simulator& b = add_module(w800, "0B0000000002");
    const fs::path img = dir / "module.img";
    fs::copy_file(image_path, img);
    FlashProgram run({"--port", com(a), "--port", com(b), "--image", img.string(), "--report", report.string()}, dir);
    EXPECT_EQ(run.wait(), 1) << run.err();
    EXPECT_TRUE(holds_image(a));
    EXPECT_TRUE(b.flash_image().empty());
    const std::string out = run.out();
    EXPECT_EQ(summary_row(out, com(a)).at(1), "ok") << out;
    std::vector<std::string> refused = summary_row(out, com(b));
    ASSERT_EQ(refused.size(), 5u) << out;
    EXPECT_EQ(refused[0], "-");
    EXPECT_EQ(refused[1], "failed");
    EXPECT_EQ(refused[4], "请使用.fls格式的固件文件（模块仍在升级模式，请复位模块）");
    EXPECT_NE(run.err().find(com(b) + ": 请使用.fls格式的固件文件"), std::string::npos) << run.err();
    EXPECT_NE(out.find("1 of 2 modules written"), std::string::npos) << out;
}

// One image for modules of both chips: the module of the other chip refuses
// it once its MAC is read, before anything is erased or sent; the W800
// takes it and then waits in its bootloader, to be reset by hand.
TEST_F(ManyModules, AnImageForTheOtherChipIsRefusedAndAModuleLeftInItsBootloaderIsNamed)
{
    qpsim::Options w800 = quick_module();
    w800.chip = qpsim::Chip::w800;
    qpsim::Simulator& a = add_module(quick_module(), "0A0000000001");
    qpsim::Simulator& b = add_module(w800, "0B0000000002");
    use_image(module_image(qpsim::Chip::w800, 20 * 1024));
    FlashProgram run({"--port", com(a), "--port", com(b), "--image", image_path.string(), "--report", report.string()}, dir);
    EXPECT_EQ(run.wait(), 1) << run.err();
    EXPECT_TRUE(a.flash_image().empty());
    EXPECT_EQ(a.counters().erases, 0) << "nothing erased on the W600";
    EXPECT_TRUE(holds_image(b));
    const std::string out = run.out(), err = run.err();
    // Refused after the MAC, the W600 waits in its bootloader.
    const std::string mismatch = "固件是W800的，模块是W600（模块仍在升级模式，请复位模块）";
    EXPECT_EQ(summary_row(out, com(a)), (std::vector<std::string>{"0A-00-00-00-00-01", "failed", summary_row(out, com(a)).at(2),
                                                                   "s", mismatch}))
        << out;
    std::vector<std::string> left = summary_row(out, com(b));
    ASSERT_EQ(left.size(), 7u) << out;
    EXPECT_EQ(left[1] + " " + left[2] + " " + left[3] + " " + left[4], "written, reset by hand");
    EXPECT_NE(out.find("1 of 2 modules written"), std::string::npos) << out;
    EXPECT_NE(err.find(com(b) + ": 固件已写入，模块仍在升级模式，请复位模块"), std::string::npos) << err;
    auto rows = report_rows(2);
    expect_row(rows[com(a)], com(a), a.device_path(), "0A-00-00-00-00-01", "failed", mismatch);
    expect_row(rows[com(b)], com(b), b.device_path(), "0B-00-00-00-00-02", "written, reset by hand", "");
}

// A module whose new image stays silent is written, not seen starting: it
// counts as written, and its outcome says what was not seen.
TEST_F(ManyModules, AModuleNotSeenStartingIsWrittenAndSaidSo)
{
    qpsim::Options silent = quick_module();
    silent.faults.silent_new_image = true;
    qpsim::Simulator& a = add_module(quick_module(), "0A0000000001");
    qpsim::Simulator& b = add_module(silent, "0B0000000002");
    FlashProgram run({"--port", com(a), "--port", com(b), "--image", image_path.string(), "--report", report.string()}, dir);
    EXPECT_EQ(run.wait(), 0) << run.err();
    EXPECT_TRUE(holds_image(a));
    EXPECT_TRUE(holds_image(b));
    const std::string out = run.out(), err = run.err();
    EXPECT_EQ(summary_row(out, com(a)).at(1), "ok") << out;
    std::vector<std::string> quiet = summary_row(out, com(b));
    ASSERT_EQ(quiet.size(), 7u) << out;
    EXPECT_EQ(quiet[1] + " " + quiet[2] + " " + quiet[3] + " " + quiet[4], "written, not seen starting");
    EXPECT_NE(out.find("2 of 2 modules written"), std::string::npos) << out;
    EXPECT_NE(err.find(com(b) + ": 写入完成，未见模块启动"), std::string::npos) << err;
    auto rows = report_rows(2);
    expect_row(rows[com(a)], com(a), a.device_path(), "0A-00-00-00-00-01", "ok", "");
    expect_row(rows[com(b)], com(b), b.device_path(), "0B-00-00-00-00-02", "written, not seen starting", "");
}

// A file without an image header: every run refuses it alike, unless
// --no-image-check reaches every run; written so, the modules keep
// prompting (raw data starts nothing) and all count as written.
TEST_F(ManyModules, AFileWithoutAnImageHeaderIsSentOnlyWhenAsked)
{
    qpsim::Simulator& a = add_module(quick_module(), "0A0000000001");
    qpsim::Simulator& b = add_module(quick_module(), "0B0000000002");
    use_image(image_bytes(10 * 1024));
    FlashProgram refused({"--port", com(a), "--port", com(b), "--image", image_path.string()}, dir);
    EXPECT_EQ(refused.wait(), 2) << refused.err();
    EXPECT_EQ(a.counters().packets + b.counters().packets, 0) << "no module was touched";
    EXPECT_NE(refused.err().find("not a W600/W800 image"), std::string::npos) << refused.err();

    FlashProgram sent({"--port", com(a), "--port", com(b), "--image", image_path.string(), "--no-image-check"}, dir);
    EXPECT_EQ(sent.wait(), 0) << sent.err();
    EXPECT_TRUE(holds_image(a));
    EXPECT_TRUE(holds_image(b));
    EXPECT_NE(sent.out().find("2 of 2 modules written"), std::string::npos) << sent.out();
    EXPECT_EQ(summary_row(sent.out(), com(a)).at(1), "written,") << sent.out();
}

// A port that another program holds fails alone, its holder named; when no
// port opens at all nothing was sent, and that is exit status 2.
TEST_F(ManyModules, APortThatDoesNotOpenFailsAloneAndNoneOpeningEndsWithTwo)
{
    qpsim::Simulator& a = add_module(quick_module(), "0A0000000001");
    qpsim::Simulator& b = add_module(quick_module(), "0B0000000002");
    std::vector<int> holders;
    auto hold = [&](const qpsim::Simulator& s) {
        const int fd = open(s.device_link().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        holders.push_back(fd);
    };
    hold(b);
    const std::string in_use =
        com(b) + ": The port is held by another program: flash_many_test (PID " + std::to_string(getpid()) + ")";
    FlashProgram one({"--lang", "en", "--port", com(a), "--port", com(b), "--image", image_path.string()}, dir);
    EXPECT_EQ(one.wait(), 1) << one.err();
    EXPECT_TRUE(holds_image(a));
    EXPECT_NE(one.err().find(com(b) + ": " + in_use + "\n"), std::string::npos) << one.err();
    EXPECT_EQ(summary_row(one.out(), com(b)).at(1), "failed") << one.out();
    EXPECT_NE(one.out().find(in_use), std::string::npos) << one.out();

    hold(a);
    FlashProgram none({"--lang", "en", "--port", com(a), "--port", com(b), "--image", image_path.string()}, dir);
    EXPECT_EQ(none.wait(), 2) << none.err();
    EXPECT_NE(none.out().find("0 of 2 modules written"), std::string::npos) << none.out();
    for (int fd : holders) close(fd);
}

TEST_F(ManyModules, PortAllTakesEveryUsbAdapterAndNothingElse)
{
    qpsim::Simulator& usb = add_module(quick_module(), "0A0000000001");
    qpsim::Simulator& acm = add_module(quick_module(), "0B0000000002");
    qpsim::Simulator& legacy = add_module(quick_module(), "0C0000000003");
    // The adapters as the system names them, beside a ttyS port.
    fs::path adapters = dir / "adapters";
    fs::create_directory(adapters);
    fs::create_symlink(usb.device_path(), adapters / "ttyUSB0");
    fs::create_symlink(acm.device_path(), adapters / "ttyACM2");
    fs::create_symlink(legacy.device_path(), adapters / "ttyS0");
    setenv("QUELLPORT_DEVICES", adapters.c_str(), 1);

    FlashProgram run({"--port", "all", "--image", image_path.string()}, dir);
    EXPECT_EQ(run.wait(), 0) << run.err();
    EXPECT_TRUE(holds_image(usb));
    EXPECT_TRUE(holds_image(acm));
    EXPECT_TRUE(legacy.flash_image().empty());
    EXPECT_EQ(legacy.counters().packets, 0) << "nothing was said to the ttyS port";
    std::string out = run.out();
    EXPECT_EQ(summary_row(out, "COM101").at(0), "0A-00-00-00-00-01") << out;
    EXPECT_EQ(summary_row(out, "COM203").at(0), "0B-00-00-00-00-02") << out;
    EXPECT_TRUE(summary_row(out, "COM1").empty()) << out;
    EXPECT_LT(out.find("COM101"), out.find("COM203")) << "in number order";
}

// Every stop signal stops every module, the one sending its image and the
// one still waiting for its bootloader (a module that hangs) alike; what
// finished before is kept, every module gets its report line, the summary
// comes, and the device folder of a port given by path goes.
TEST_F(ManyModules, EveryStopSignalStopsEveryModuleAndKeepsWhatFinished)
{
    const struct {
        const char* what;
        int sig;
        bool group;
        bool silent;  // the module left never prompts, else it sends its image slowly
    } cases[] = {
        {"Ctrl-C to the whole group", SIGINT, true, false},
        {"SIGINT to the run alone", SIGINT, false, true},
        {"SIGTERM", SIGTERM, false, false},
        {"SIGHUP: the terminal closed", SIGHUP, true, true},
        {"SIGQUIT", SIGQUIT, false, false},
    };
    const fs::path tmp = dir / "tmp";
    fs::create_directory(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qpsim::Simulator& quick = add_module(quick_module(), "0A0000000001");
        qpsim::Options o = quick_module();
        o.block_time_ms = 150;  // seconds of transfer left when the quick one is done
        o.faults.no_prompt = c.silent;
        qpsim::Simulator& slow = add_module(o, "0B0000000002");
        const std::string slow_port = slow.device_link();
        fs::remove(report);

        FlashProgram run({"--port", com(quick), "--port", slow_port, "--image", image_path.string(), "--report", report.string(),
                          "--sync-timeout", "600"},
                         dir);
        // The quick module is recorded while the other still runs.
        ASSERT_TRUE(wait_until([&] { return read_text(report).find("," + com(quick) + ",") != std::string::npos; }))
            << run.err();
        if (c.silent)
            ASSERT_TRUE(slow.wait_received("AT+Z\r\n", 30s));
        else
            ASSERT_TRUE(wait_until([&] { return slow.block_count() >= 1; }));
        run.signal(c.sig, c.group);
        EXPECT_EQ(run.wait(), 1) << run.err();

        EXPECT_TRUE(holds_image(quick));
        EXPECT_FALSE(holds_image(slow));
        std::string out = run.out();
        EXPECT_EQ(summary_row(out, com(quick)).at(1), "ok") << out;
        const std::string slow_mac = c.silent ? "" : "0B-00-00-00-00-02";
        std::vector<std::string> stopped = summary_row(out, slow_port);
        // Stopped in its transfer, the module waits in its bootloader; one that never prompted does not.
        const std::string note = "模块仍在升级模式，请复位模块";
        std::vector<std::string> expected = {slow_mac.empty() ? "-" : slow_mac, "stopped", stopped.at(2), "s"};
        if (c.silent) expected.push_back("interrupted");
        else expected.insert(expected.end(), {"interrupted;", note});
        EXPECT_EQ(stopped, expected) << out;
        EXPECT_NE(out.find("1 of 2 modules written"), std::string::npos) << out;
        auto rows = report_rows(2);
        expect_row(rows[com(quick)], com(quick), quick.device_path(), "0A-00-00-00-00-01", "ok", "");
        expect_row(rows[slow_port], slow_port, slow.device_path(), slow_mac, "stopped",
                   c.silent ? "interrupted" : "interrupted; " + note);
        EXPECT_TRUE(fs::is_empty(tmp)) << "a device folder was left behind";
        // The stopped module is given back at its console rate.
        if (!c.silent) EXPECT_TRUE(wait_until([&] { return slow.module_rate() == 115200; }));

        for (auto& s : sims) s->stop();
        sims.clear();
    }
    unsetenv("TMPDIR");
}

// Writes that fail end nothing: past the file size limit (SIGXFSZ, as
// "ulimit -f 0" has it) and to a reader that went away (SIGPIPE), the
// modules are written, the failure is said on standard error and the run
// ends with 1.
TEST_F(ManyModules, AWriteThatFailsIsSaidAndTheRunEndsWithOne)
{
    qpsim::Simulator& a = add_module(quick_module(), "0A0000000001");
    qpsim::Simulator& b = add_module(quick_module(), "0B0000000002");
    const std::vector<std::string> args = {"--port", com(a), "--port", com(b), "--image", image_path.string(), "--report",
                                           report.string()};
#ifndef __SANITIZE_THREAD__  // its runtime writes a file of its own at the start, which the limit refuses
    {
        SCOPED_TRACE("ulimit -f 0");
        PtyPair terminal;  // standard error: no file, so the limit spares it
        std::string shown;
        std::atomic<bool> ended{false};
        std::thread reader([&] {
            while (!ended) shown += terminal.receive(1 << 16, 200ms);
            shown += terminal.receive(1 << 16, 200ms);
        });
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit none = before;
        none.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        FlashProgram run(args, dir, terminal.path());
        setrlimit(RLIMIT_FSIZE, &before);
        const int status = run.wait();
        ended = true;
        reader.join();
        EXPECT_EQ(status, 1) << shown;
        EXPECT_NE(shown.find("quellport flash: cannot write the report: write: File too large"), std::string::npos) << shown;
        EXPECT_NE(shown.find("quellport flash: cannot write the summary on standard output: File too large"), std::string::npos)
            << shown;
        EXPECT_TRUE(holds_image(a));
        EXPECT_TRUE(holds_image(b));
    }
#endif
    {
        SCOPED_TRACE("standard output's reader gone");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        fs::remove(report);
        FlashProgram run(args, dir, {}, ends[1]);
        close(ends[1]);
        EXPECT_EQ(run.wait(), 1) << run.err();
        EXPECT_NE(run.err().find("quellport flash: cannot write the summary on standard output: Broken pipe"), std::string::npos)
            << run.err();
        auto rows = report_rows(2);
        expect_row(rows[com(a)], com(a), a.device_path(), "0A-00-00-00-00-01", "ok", "");
        expect_row(rows[com(b)], com(b), b.device_path(), "0B-00-00-00-00-02", "ok", "");
    }
}

TEST_F(ManyModules, RunsAtOnceAppendToOneReportWithOneHeader)
{
    for (int i = 0; i < 4; ++i) add_module(quick_module(), "0A000000000" + std::to_string(i));
    FlashProgram first({"--port", com(*sims[0]), "--port", com(*sims[1]), "--image", image_path.string(), "--report", report.string()},
                       dir);
    // The second names its devices by path: both published in one folder.
    FlashProgram second({"--port", sims[2]->device_link(), "--port", sims[3]->device_link(), "--image", image_path.string(),
                         "--report", report.string()},
                        dir);
    EXPECT_EQ(first.wait(), 0) << first.err();
    EXPECT_EQ(second.wait(), 0) << second.err();
    auto rows = report_rows(4);
    for (int i = 0; i < 4; ++i) {
        const qpsim::Simulator& s = *sims[static_cast<std::size_t>(i)];
        const std::string port = i < 2 ? com(s) : s.device_link();
        expect_row(rows[port], port, s.device_path(), mac_text("0A000000000" + std::to_string(i)), "ok", "");
        EXPECT_TRUE(holds_image(s)) << port;
    }
}

TEST_F(ManyModules, DrawsALinePerPortOnATerminal)
{
    qpsim::Options o = quick_module();
    o.block_time_ms = 30;  // a transfer long enough to be drawn on its way
    qpsim::Simulator& a = add_module(o, "0A0000000001");
    qpsim::Simulator& b = add_module(o, "0B0000000002");
    PtyPair terminal;
    std::string shown;
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        while (!ended) shown += terminal.receive(1 << 16, 200ms);
        shown += terminal.receive(1 << 16, 200ms);
    });
    FlashProgram run({"--port", com(a), "--port", com(b), "--image", image_path.string()}, dir, terminal.path());
    int status = run.wait();
    ended = true;
    reader.join();
    EXPECT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("\x1b[2A"), std::string::npos) << "the two lines are redrawn in place";
    EXPECT_TRUE(std::regex_search(shown, std::regex("\r\x1b\\[2KCOM1  send +[0-9]+%  +[0-9.]+ kB/s"))) << shown;
    // The last drawing: both done, the whole image, the rate of its transfer.
    std::size_t last = shown.rfind("\x1b[2A");
    ASSERT_NE(last, std::string::npos);
    std::string final_lines = shown.substr(last);
    for (const char* port : {"COM1", "COM2"})
        EXPECT_TRUE(std::regex_search(final_lines, std::regex(std::string("\x1b\\[2K") + port + "  ok +100%  +[0-9.]+ kB/s")))
            << final_lines;
    EXPECT_EQ(shown.find("固件已发送"), std::string::npos) << "no event lines on a terminal";
}

TEST_F(ManyModules, TheSinglePortRunPrintsTheMacOnStandardOutput)
{
    qpsim::Simulator& a = add_module(quick_module(), "0A1B2C3D4E5F");
    FlashProgram run({"--port", com(a), "--image", image_path.string()}, dir);
    EXPECT_EQ(run.wait(), 0) << run.err();
    EXPECT_EQ(run.out(), "0A-1B-2C-3D-4E-5F\n");

    qpsim::Options silent = quick_module();
    silent.faults.no_prompt = true;
    qpsim::Simulator& b = add_module(silent, "0B0000000002");
    FlashProgram refused({"--port", com(b), "--image", image_path.string(), "--sync-timeout", "1"}, dir);
    EXPECT_EQ(refused.wait(), 1) << refused.err();
    EXPECT_EQ(refused.out(), "") << "no MAC was read";

    // The script that wanted the MAC is gone: the download stops before
    // anything is sent, gives the port back and says the module waits in
    // its bootloader.
    qpsim::Simulator& c = add_module(quick_module(), "0C0000000003");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    FlashProgram orphaned({"--port", com(c), "--image", image_path.string()}, dir, {}, ends[1]);
    close(ends[1]);
    EXPECT_EQ(orphaned.wait(), 1) << orphaned.err();
    EXPECT_NE(orphaned.err().find("quellport flash: cannot write the MAC on standard output: Broken pipe\n"
                                      "quellport flash: stopped; 模块仍在升级模式，请复位模块\n"),
              std::string::npos)
        << orphaned.err();
    EXPECT_EQ(c.block_count(), 0);
    EXPECT_TRUE(wait_until([&] { return c.module_rate() == 115200; }));
}

// Wrong arguments: each a clear reason and exit status 2, and no module touched.
TEST_F(ManyModules, ArgumentsAreChecked)
{
    fs::create_symlink("/dev/null", dir / "dev" / "ttyUSB0");
    std::string img = image_path.string();
    std::string long_path = "/" + std::string(300, 'x');
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--lang", "en", "--port", "/dev/null", "--port", "COM101", "--image", img},
         "/dev/null and COM101 are the same device"},
        {{"--lang", "en", "--port", "/dev/null", "--port", "/nonexistent/tty", "--image", img},
         "not a serial device: /nonexistent/tty"},
        {{"--lang", "en", "--port", "/dev/null", "--port", "COM7", "--image", img}, "no serial device is COM7"},
        {{"--port", "all", "--port", "/dev/null", "--image", img}, "give no other --port"},
        {{"--port", "/dev/null", "--port", "/dev/zero"}, "--port and --image are required"},
        {{"--port", "/dev/null", "--port", "/dev/zero", "--image", "/nonexistent/x.img"}, "cannot read /nonexistent/x.img"},
        // A long path is read like any other: no length of its own refuses it.
        {{"--port", "/dev/null", "--port", "/dev/zero", "--image", long_path}, "cannot read " + long_path},
        {{"--port", "/dev/null", "--image", img, "--report", "/nonexistent/r.csv"}, "cannot write the report /nonexistent/r.csv"},
        {{"--port", "/dev/null", "--image", img, "--report", "/dev/zero"}, "is not a regular file"},
        {{"--port", "/dev/null", "--port", "/dev/zero", "--image", img, "--colour"}, "unrecognized option"},
        {{"--port", "/dev/null", "--port", "/dev/zero", "--image", img, "extra"}, "unexpected argument: extra"},
        // Values of the single-port options are checked by each port's run, alike for all.
        {{"--port", "/dev/null", "--port", "/dev/zero", "--image", img, "--baud", "fast"}, "bad value for --baud: fast"},
    };
    for (const auto& c : cases) {
        FlashProgram run(c.args, dir);
        EXPECT_EQ(run.wait(), 2) << c.says;
        EXPECT_NE(run.err().find(c.says), std::string::npos) << run.err();
    }
    fs::remove(dir / "dev" / "ttyUSB0");
    FlashProgram none({"--lang", "en", "--port", "all", "--image", img}, dir);
    EXPECT_EQ(none.wait(), 2);
    EXPECT_NE(none.err().find("no USB serial adapter"), std::string::npos) << none.err();

    FlashProgram help({"--port", "all", "--help"}, dir);
    EXPECT_EQ(help.wait(), 0);
    for (const char* option : {"--port", "--report", "all"}) EXPECT_NE(help.out().find(option), std::string::npos) << option;
}

// The ports' refusals speak the run's language.
TEST_F(ManyModules, ThePortsRefusalsAreInTheRunsLanguage)
{
    fs::create_symlink("/dev/null", dir / "dev" / "ttyUSB0");
    const struct {
        std::vector<std::string> ports;
        std::string says;
    } cases[] = {
        {{"--port", "/dev/null", "--port", "COM101"}, "/dev/null 和 COM101 是同一个设备"},
        {{"--port", "/dev/null", "--port", "/nonexistent/tty"}, "不是串口设备: /nonexistent/tty"},
        {{"--port", "/dev/null", "--port", "COM7"}, "没有与 COM7 对应的串口设备"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.ports;
        args.insert(args.end(), {"--lang", "zh", "--image", image_path.string()});
        FlashProgram run(args, dir);
        EXPECT_EQ(run.wait(), 2) << c.says;
        EXPECT_EQ(run.err(), "quellport flash: " + c.says + "\n");
    }
    fs::remove(dir / "dev" / "ttyUSB0");
    FlashProgram none({"--lang", "zh", "--port", "all", "--image", image_path.string()}, dir);
    EXPECT_EQ(none.wait(), 2);
    EXPECT_EQ(none.err(), "quellport flash: --port all: 没有USB串口适配器 (ttyUSB, ttyACM)\n");
}

}  // namespace
