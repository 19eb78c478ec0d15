// "检测更新" from the command table: the check runs on a worker thread of its
// own, reads its settings from quellport.conf in the working directory and
// reports on the status line; the silent first check is over by then.
#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "core/control_ids.h"
#include "tests/update/update_fixture.h"
#include "update/update_check.h"

namespace {

using namespace update_test;

TEST(UpdateThread, ThePressRunsANotSilentCheckOnAWorker)
{
    without_proxy();
    TempDir dir;
    fs::create_directories(dir.path() / "root");  // serves nothing: every path is 404
    HttpServer server(dir.path() / "root", "plain", dir.path());
    write_file(dir.path() / "quellport.conf", "[UPDATE]\nhost=" + server.host() + "\npubkey=\n");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    HeadlessWindow& window = process_window();

    // The first check of this test program, as the dialog starts it.
    ASSERT_EQ(firstrun.load(), 1);
    ASSERT_TRUE(start_worker(update_thread_entry, window));
    EXPECT_TRUE(wait_until([] { return firstrun.load() == 0; }));
    EXPECT_EQ(window.text(idc::status), "") << "the first check is silent";

    WindowConsole console;
    EXPECT_TRUE(dispatch_command(window, console, idc::check_update));
    EXPECT_TRUE(wait_until([&] { return window.text(idc::status) == "暂无新版本!"; })) << window.text(idc::status);
    fs::current_path(before);
}

}  // namespace
