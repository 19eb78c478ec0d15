// The update checks of a window: the first, as the dialog starts it, is
// silent; "检测更新" runs a check on a worker thread of its own, which reads
// its settings from quellport.conf in the working directory and reports on
// the status line once the first has ended. Each window has its own first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/update_checks.h"
#include "core/control_ids.h"
#include "tests/update/update_fixture.h"
#include "update/update_check.h"

namespace {

using namespace update_test;

TEST(UpdateThread, EachWindowsFirstCheckIsSilentAndAPressRunsALoudOneOnAWorker)
{
    without_proxy();
    TempDir dir;
    fs::create_directories(dir.path() / "root");  // serves nothing: every path is 404
    HttpServer server(dir.path() / "root", "plain", dir.path());
    write_file(dir.path() / "quellport.conf", "[UPDATE]\nhost=" + server.host() + "\npubkey=\n");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    HeadlessWindow& window = process_window();
    // Its workers use it until they end, maybe after the test.
    static UpdateChecks checks(update_thread);

    // The window's first check, as the dialog starts it.
    ASSERT_TRUE(checks.first_running());
    ASSERT_TRUE(checks.start(window));
    EXPECT_TRUE(wait_until([] { return !checks.first_running(); }));
    EXPECT_EQ(window.text(idc::status), "") << "the first check is silent";

    EXPECT_FALSE(checks.command(window, idc::open_port));
    EXPECT_TRUE(checks.command(window, idc::check_update));
    EXPECT_TRUE(wait_until([&] { return window.text(idc::status) == "暂无新版本!"; })) << window.text(idc::status);

    // Another window's first check is silent again.
    static HeadlessWindow other;
    static UpdateChecks other_checks(update_thread);
    ASSERT_TRUE(other_checks.start(other));
    EXPECT_TRUE(wait_until([] { return !other_checks.first_running(); }));
    EXPECT_EQ(other.text(idc::status), "") << "the first check of each window is silent";
    fs::current_path(before);
}

// A window closed while its check still runs (the dialog of a test, a quick
// quit) takes its holder with it; the check ends on what it holds itself.
std::atomic<int> late_checks_ended{0};

void slow_check(Window&, std::atomic<int>& first)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first = 0;
    ++late_checks_ended;
}

TEST(UpdateThread, ACheckOutlivesTheHolderItStartedFrom)
{
    static HeadlessWindow window;
    {
        UpdateChecks checks(slow_check);
        ASSERT_TRUE(checks.start(window));
    }
    EXPECT_TRUE(wait_until([] { return late_checks_ended.load() == 1; }));
}

}  // namespace
