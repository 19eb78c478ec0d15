// The download as the window starts it: the monitor thread holds the port,
// 40004 hands it to the download, and the monitor goes on (or ends) after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "core/control_ids.h"
#include "app/dispatch.h"
#include "core/headless_window.h"
#include "serial/terminal_port.h"
#include "terminal/port_list.h"
#include "tests/upgrade/module_fixture.h"
#include "tests/support/waiting.h"

namespace {

class HandOff : public ModuleFixture {
protected:
    // Opens the port as the user does, with a hook on the status line that
    // the monitor thread calls.
    void open_port(std::function<void(const std::string&)> hook = {})
    {
        closed.store(false);
        // The thread's last step is the closing text: once the hook has
        // seen it, the thread touches the hook no more.
        window.on_set_text = [this, hook](int id, const std::string& text) {
            if (id == idc::status && hook) hook(text);
            if (id == idc::status && text == "串口已关闭！") closed.store(true);
        };
        boxes_before = window.message_boxes().size();
        fill_comlist(window);
        console.firmware = image_path;
        dispatch_command(window, console, idc::open_port);
        ASSERT_TRUE(wait_until([this] { return console.front.open_link() != nullptr; }));
    }
    bool monitor_ended()
    {
        return closed.load() && window.text(idc::status) == "串口已关闭！" && window.is_enabled(idc::open_port);
    }
    void TearDown() override
    {
        if (console.front.open_link()) dispatch_command(window, console, idc::close_port);
        EXPECT_TRUE(wait_until([this] { return monitor_ended(); }));
        window.on_set_text = nullptr;
        ModuleFixture::TearDown();
    }
    bool download_over()
    {
        return window.is_enabled(idc::start_upgrade) && !window.is_enabled(idc::stop_upgrade);
    }
    // The message boxes since the port was opened: the window outlives the test.
    std::vector<std::string> message_boxes()
    {
        std::vector<std::string> all = window.message_boxes();
        return {all.begin() + static_cast<long>(std::min(boxes_before, all.size())), all.end()};
    }
    HeadlessWindow& window = process_window();
    WindowConsole console;
    std::size_t boxes_before = 0;
    std::atomic<bool> closed{false};
};

TEST_F(HandOff, TheMonitorGoesOnAfterTheDownload)
{
    start_module(quick_module());
    open_port();
    dispatch_command(window, console, idc::start_upgrade);
    ASSERT_TRUE(wait_until([this] { return window.text(idc::status) == "固件升级成功!"; }));
    ASSERT_TRUE(wait_until([this] { return download_over(); }));
    EXPECT_EQ(console.front.share->entryupd.load(), 0);
    EXPECT_TRUE(flash_holds_image());
    termios t{};
    ASSERT_EQ(tcgetattr(console.front.share->link.fd.load(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B115200);
    // The restarted module's banner reaches the same log view.
    sim->reset();
    EXPECT_TRUE(wait_until([this] { return window.text(idc::log_view).find("AT firmware ready") != std::string::npos; }));
}

TEST_F(HandOff, StopButtonDuringTheTransfer)
{
    start_module(quick_module());
    open_port([this](const std::string& text) {
        if (progress(text) >= 20) dispatch_command(window, console, idc::stop_upgrade);
    });
    dispatch_command(window, console, idc::start_upgrade);
    // The stop leaves the module in its bootloader, and the status line says so.
    ASSERT_TRUE(wait_until([this] {
        return window.text(idc::status) == "固件升级已停止!（模块仍在升级模式，请复位模块）" && download_over();
    }));
    EXPECT_NE(console.front.share->link.fd.load(), -1);
    EXPECT_TRUE(message_boxes().empty());
}

TEST_F(HandOff, AnUnpluggedAdapterEndsTheMonitor)
{
    start_module(quick_module());
    open_port([this](const std::string& text) {
        if (progress(text) >= 30 && !sim->vanished()) sim->vanish();
    });
    dispatch_command(window, console, idc::start_upgrade);
    ASSERT_TRUE(wait_until([this] { return monitor_ended(); }));
    EXPECT_EQ(console.front.share->link.fd.load(), -1);
    EXPECT_EQ(message_boxes(), std::vector<std::string>{"串口打开失败！"});
}

}  // namespace
