// The serial terminal end to end against the module simulator on its
// pseudo-terminal: console text with colour codes and CR LF, the log file,
// the hex view, reopening, the module vanishing, and the refusals.
#include <termios.h>

#include <cstring>
#include <memory>

#include "serial/terminal_port.h"
#include "terminal/port_list.h"
#include "sim/console_text.h"
#include "sim/image_format.h"
#include "sim/simulator.h"
#include "tests/terminal/monitor_fixture.h"
#include "upgrade/upgrade_texts.h"

namespace {
using namespace monitor_test;

// What the simulator prints after a restart: its banner, then log lines 0, 1, …
std::string console_after_restart(const qpsim::Options& options, int lines)
{
    std::string text = qpsim::firmware_banner(options, qpsim::image_summary({}));
    for (int n = 0; n < lines; ++n) text += qpsim::log_line(static_cast<uint64_t>(n));
    return text;
}

// The text the view shows for console bytes that arrived in whole lines.
std::string as_shown(std::string bytes)
{
    bytes = std::regex_replace(bytes, std::regex("\r\n"), "\n");
    return std::regex_replace(bytes, std::regex("\x1b\\[[^m]*m"), "");
}

// The bytes of a hex view: the hex part of each line, before its text column.
std::string hex_bytes(const std::string& view)
{
    std::istringstream lines(view);
    std::string line, bytes;
    while (std::getline(lines, line)) {
        std::istringstream in(line.substr(0, 3 * 32));
        std::string entry;
        while (in >> entry) bytes.push_back(static_cast<char>(std::stoi(entry, nullptr, 16)));
    }
    return bytes;
}

class Console : public MonitorFixture {
public:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        setenv("QUELLPORT_DEVICES", devices.path().c_str(), 1);
    }
    void TearDown() override
    {
        MonitorFixture::TearDown();
        if (sim) sim->stop();
    }
    // A module on COM1 that logs lines_per_second once it runs.
    void plug_in(double lines_per_second)
    {
        options.log_rate = lines_per_second;
        sim = std::make_unique<qpsim::Simulator>(options);
        ASSERT_TRUE(sim->start(devices.path(), 0));
        ASSERT_TRUE(sim->wait_mode(true, 10s));
        fill_comlist(window);
    }
    // Opens COM1 and restarts the module, so that its console starts afresh
    // on the open port.
    void open_and_restart()
    {
        open();
        sim->reset();
    }

    TempDir devices;
    qpsim::Options options;
    std::unique_ptr<qpsim::Simulator> sim;
};

TEST_F(Console, ConsoleArrivesColouredAndTheCloseTakesOnePoll)
{
    window.set_check(idc::colour_log, BST_CHECKED);
    // Slow enough that every read ends at a line end (a colour code split
    // across two reads would stay in the view, as it should).
    plug_in(20);
    open_and_restart();
    const std::string expected = as_shown(console_after_restart(options, 30));
    ASSERT_TRUE(view_has(expected));
    EXPECT_LT(close_port(), one_poll_bound);
    expect_top_bar_open(false);

    // The lines the module coloured show its colours up to its reset, the
    // line end black. Of the others, line 19 holds a keyword (warn) and is
    // blue through its line end; the rest are black.
    std::string view = window.text(idc::log_view);
    std::size_t start = view.find(expected);
    std::vector<std::pair<std::size_t, Rgb>> colour_at;  // offset in view where each run begins
    std::size_t offset = 0;
    for (const ViewRun& r : window.runs(idc::log_view)) {
        colour_at.push_back({offset, r.colour});
        offset += r.text.size();
    }
    auto colour_of = [&](std::size_t pos) {
        Rgb c = black;
        for (const auto& [at, colour] : colour_at)
            if (at <= pos) c = colour;
        return c;
    };
    std::size_t line_start = start + as_shown(console_after_restart(options, 0)).size();
    const std::pair<std::string_view, Rgb> module_colours[] = {
        {"\x1b[31m", rgb(170, 0, 0)},          {"\x1b[32m", rgb(0, 170, 0)},
        {"\x1b[33m", rgb(170, 85, 0)},         {"\x1b[36m", rgb(0, 170, 170)},
        {"\x1b[1;34m", rgb(0, 0, 170) | bold_flag}, {"\x1b[1;31m", rgb(170, 0, 0) | bold_flag},
    };
    for (int n = 0; n < 30; ++n) {
        const std::string sent = qpsim::log_line(static_cast<uint64_t>(n));
        std::string line = as_shown(sent);
        Rgb want = n == 19 ? blue : black;
        for (const auto& [code, colour] : module_colours)
            if (sent.starts_with(code)) want = colour;
        EXPECT_EQ(colour_of(line_start), want) << "line " << n << ": " << line;
        EXPECT_EQ(colour_of(line_start + line.size() - 1), n == 19 ? blue : black) << "line end of " << n;
        line_start += line.size();
    }
}

TEST_F(Console, LogFileHoldsTheBytesAsTheyCameWithAStampPerLine)
{
    window.set_check(idc::save_log, BST_CHECKED);
    window.set_check(idc::colour_log, BST_CHECKED);
    plug_in(200);  // a few lines per poll: chunks of several lines
    open_and_restart();
    const std::string console = console_after_restart(options, 100);
    ASSERT_TRUE(wait_until([&] {
        return std::regex_replace(read_file("logs/w600_com1.log"), stamp, "").find(console) != std::string::npos;
    }));
    close_port();

    std::string log = read_file("logs/w600_com1.log");
    ASSERT_EQ(log.rfind("<", 0), 0u) << "the log begins with a stamp";
    // Every line, and only a line, begins with a stamp: between two stamps
    // lies exactly one line with its CR LF and colour codes.
    std::vector<std::string> lines;
    std::string stripped;
    auto it = std::sregex_iterator(log.begin(), log.end(), stamp);
    std::vector<std::size_t> starts;
    for (; it != std::sregex_iterator(); ++it) starts.push_back(static_cast<std::size_t>(it->position()));
    starts.push_back(log.size());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        std::string line = log.substr(starts[i] + 29, starts[i + 1] - starts[i] - 29);
        if (i + 2 < starts.size()) {
            EXPECT_EQ(line.back(), '\n') << line;
        }
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        stripped += line;
    }
    std::size_t from = stripped.find(console);
    ASSERT_NE(from, std::string::npos) << "the restarted console is in the log byte for byte";
    EXPECT_EQ(stripped.find("secboot running"), from) << "nothing before it but what came before the restart";
}

TEST_F(Console, HexViewShowsEveryByte)
{
    window.set_check(idc::hex_show, BST_CHECKED);
    plug_in(100);
    open_and_restart();
    const std::string console = console_after_restart(options, 40);
    ASSERT_TRUE(wait_until([&] { return hex_bytes(window.text(idc::log_view)).find(console) != std::string::npos; }));
    close_port();
    std::istringstream lines(window.text(idc::log_view));
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.substr(0, 3 * 32).find_first_not_of("0123456789ABCDEF "), std::string::npos) << line;
}

TEST_F(Console, ReopenAppendsToOrStartsTheLogAfresh)
{
    window.set_check(idc::save_log, BST_CHECKED);
    plug_in(0);
    const std::string banner = qpsim::firmware_banner(options, qpsim::image_summary({}));
    auto session = [&] {
        window.delete_head(idc::log_view, -1);
        open_and_restart();
        EXPECT_TRUE(view_has(as_shown(banner)));
        close_port();
        std::string log = std::regex_replace(read_file("logs/w600_com1.log"), stamp, "");
        int banners = 0;
        for (std::size_t at = log.find(banner); at != std::string::npos; at = log.find(banner, at + 1)) ++banners;
        return banners;
    };
    EXPECT_EQ(session(), 1);
    window.set_check(idc::append_log, BST_CHECKED);
    EXPECT_EQ(session(), 2);
    EXPECT_EQ(session(), 3);
    window.set_check(idc::append_log, 0);
    EXPECT_EQ(session(), 1);
}

class ConsoleLineLoss : public Console, public ::testing::WithParamInterface<LineLoss<Console>> {};

TEST_P(ConsoleLineLoss, TheThreadWaitsForTheModuleWithoutSpinning)
{
    plug_in(50);
    open_and_restart();
    ASSERT_TRUE(view_has("AT firmware ready"));
    if (int error = GetParam().lose(*this)) GTEST_SKIP() << std::strerror(error);
    ASSERT_TRUE(wait_until([&] { return status_count(read_failed_text) > 0; }));
    if (GetParam().device_stays) {
        ASSERT_TRUE(wait_until([&] { return window.text(idc::status) == reconnected_text; }));
        window.delete_head(idc::log_view, -1);
        sim->reset();
        EXPECT_TRUE(view_has("AT firmware ready")) << "the console goes on";
    } else {
        expect_waiting();
        expect_no_spin(waiting_text);
    }
    EXPECT_LT(close_port(), one_poll_bound);
    expect_top_bar_open(false);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConsoleLineLoss,
    ::testing::Values(LineLoss<Console>{"Vanished",
                                        [](Console& c) {
                                            c.sim->vanish();
                                            EXPECT_TRUE(c.sim->vanished());
                                            return 0;
                                        },
                                        false},
                      LineLoss<Console>{"HungUp", [](Console& c) { return hang_up(c.sim->device_path()); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Console, AVanishedModuleIsOpenedAgainWhenItComesBackOnTheSameLink)
{
    window.set_check(idc::save_log, BST_CHECKED);
    plug_in(0);
    const std::string banner = qpsim::firmware_banner(options, qpsim::image_summary({}));
    open_and_restart();
    ASSERT_TRUE(view_has(as_shown(banner)));
    sim->vanish();
    expect_waiting();
    sim->stop();

    sim = std::make_unique<qpsim::Simulator>(options);
    ASSERT_TRUE(sim->start(devices.path(), 0));
    ASSERT_TRUE(sim->wait_mode(true, 10s));
    ASSERT_TRUE(wait_until([&] { return window.text(idc::status) == reconnected_text; }));
    EXPECT_EQ(share().comnum, 1);
    expect_top_bar_open(true);
    window.delete_head(idc::log_view, -1);
    sim->reset();
    ASSERT_TRUE(view_has(as_shown(banner)));
    termios t{};
    ASSERT_EQ(tcgetattr(share().link.fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B115200) << "the same rate";
    close_port();

    std::string log = std::regex_replace(read_file("logs/w600_com1.log"), stamp, "");
    EXPECT_EQ(log, banner + banner) << "the same log goes on";
}

TEST_F(Console, AVanishedModuleCannotBeOpenedAgain)
{
    plug_in(50);
    open_and_restart();
    ASSERT_TRUE(view_has("AT firmware ready"));
    sim->vanish();
    expect_waiting();
    close_port();

    // The list still offers COM1, but the device is gone.
    start();
    thread.join();
    EXPECT_EQ(window.message_boxes(), (std::vector<std::string>{"串口打开失败！"}));
    EXPECT_EQ(console.front.share->comnum, 1) << "the log button uses that port's number";
    EXPECT_TRUE(window.is_enabled(idc::open_port));

    fill_comlist(window);
    EXPECT_TRUE(window.port_entries(idc::port_list).empty());
    start();
    thread.join();
    EXPECT_EQ(window.message_boxes(), (std::vector<std::string>{"串口打开失败！", "串口选择不正确！"}));
    EXPECT_TRUE(window.is_enabled(idc::open_port));
}

TEST_F(Console, EmptyPortListIsRefused)
{
    fill_comlist(window);
    console.front.share = std::make_shared<ConsoleShare>(7, false);  // COM7 was opened before
    start();
    thread.join();
    EXPECT_EQ(window.message_boxes(), (std::vector<std::string>{"串口选择不正确！"}));
    EXPECT_EQ(console.front.share->comnum, 7);
    EXPECT_EQ(status_updates(), 0);
    EXPECT_TRUE(window.is_enabled(idc::open_port));
}

// What the module prints while a configuration chain holds the port (the
// banner of the restart that ends a factory reset) goes through the
// console's own pipeline once the monitor reads again: the view shows it
// with its line ends normalised, and the log holds its bytes with a stamp
// before every line.
TEST_F(Console, TheBootTextReadByAChainReachesTheViewAndTheLogWithStamps)
{
    window.set_check(idc::save_log, BST_CHECKED);
    plug_in(0);
    open();
    // What the module said before is shown and logged first.
    ASSERT_TRUE(wait_until([&] { return sim->queued_output() == 0; }));
    std::this_thread::sleep_for(2 * poll_period);
    window.delete_head(idc::log_view, -1);
    const std::size_t logged_before = read_file("logs/w600_com1.log").size();

    window.set_question_answer(true);  // the reset's question, answered Yes
    start_conf_chain(window, console, ConfChain::factory_reset);
    ASSERT_TRUE(wait_until([&] { return !conf_chain_running(console); }, 30s));
    EXPECT_EQ(window.text(idc::status), "已经恢复出厂设置并重启!");
    const std::string banner = qpsim::firmware_banner(options, qpsim::image_summary({}));
    EXPECT_TRUE(view_has(as_shown(banner))) << window.text(idc::log_view);
    EXPECT_EQ(window.text(idc::log_view).find("+OK"), std::string::npos) << "the answers went to the chain";
    close_port();
    EXPECT_EQ(status_count(read_failed_text), 0) << "the console read on after the chain";

    const std::string logged = read_file("logs/w600_com1.log").substr(logged_before);
    std::smatch first;
    ASSERT_TRUE(std::regex_search(logged, first, stamp) && first.position(0) == 0) << logged;
    const std::string stamped = stamps_as_s(logged);
    std::istringstream lines(banner);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(stamped.find("<S>" + line + "\n"), std::string::npos) << line << " in\n" << stamped;
}

TEST_F(Console, DownloadHandsThePortOverAndTheConsoleContinues)
{
    window.set_check(idc::save_log, BST_CHECKED);
    // A wide bootloader window, so that a loaded machine does not miss it.
    options.esc_window_ms = 1000;
    plug_in(0);
    std::string image = work.path() + "/fw.img";
    {
        // An .fls, after which the module waits in its bootloader until reset.
        qpsim::ImageSpec secboot, application;
        secboot.secboot = true;
        secboot.body = qpsim::image_body(2000, 1);
        application.body = qpsim::image_body(3000, 2);
        const std::vector<std::uint8_t> bytes = qpsim::build_fls(secboot, application);
        std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    console.firmware = image;
    open_and_restart();
    ASSERT_TRUE(view_has("AT firmware ready"));
    dispatch_command(window, console, idc::start_upgrade);
    ASSERT_TRUE(wait_until([&] { return window.is_enabled(idc::stop_upgrade) && !window.is_enabled(idc::start_upgrade); }));
    ASSERT_TRUE(wait_until([&] { return share().entryupd == 0; }, 60s));
    ASSERT_TRUE(wait_until([&] { return window.is_enabled(idc::start_upgrade) && !window.is_enabled(idc::stop_upgrade); }));
    ASSERT_FALSE(sim->flash_image().empty()) << window.text(idc::status) << " " << ::testing::PrintToString(window.message_boxes());
    EXPECT_GE(share().link.fd, 0);
    window.delete_head(idc::log_view, -1);
    sim->reset();
    EXPECT_TRUE(view_has("AT firmware ready")) << "polling goes on after the download";
    close_port();
    // The same log goes on: the console before the download, then the one
    // after it, and nothing of the download in between.
    std::string log = stamps_as_s(read_file("logs/w600_com1.log"));
    const std::string before = qpsim::firmware_banner(options, qpsim::image_summary({}));
    const std::string after = qpsim::firmware_banner(options, qpsim::image_summary(sim->flash_image()));
    EXPECT_EQ(std::regex_replace(log, std::regex("<S>"), ""), before + after);
}

TEST_F(Console, DownloadThatLeavesNoPortEndsTheThread)
{
    plug_in(0);
    std::string image = work.path() + "/fw.img";
    qpsim::ImageSpec spec;
    spec.body = qpsim::image_body(2048);
    const std::vector<std::uint8_t> bytes = qpsim::build_image(spec);
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    console.firmware = image;
    open();
    sim->set_no_prompt(true);
    dispatch_command(window, console, idc::start_upgrade);
    // The reset sent, the download waits for the bootloader: unplugged then.
    ASSERT_TRUE(wait_until([&] { return status_count(shown(text_waiting)) > 0; }));
    sim->vanish();
    ASSERT_TRUE(wait_until([&] { return status_count(closed_text) > 0; }, 30s));
    thread.join();
    EXPECT_EQ(window.message_boxes(), (std::vector<std::string>{"串口打开失败！"}));
    EXPECT_EQ(window.text(idc::status), closed_text);
    EXPECT_EQ(share().link.fd, -1);
    EXPECT_EQ(share().entryupd, 0);
    EXPECT_EQ(status_count(waiting_text), 0) << "no wait for the adapter after a download";
    expect_top_bar_open(false);
}
}  // namespace
