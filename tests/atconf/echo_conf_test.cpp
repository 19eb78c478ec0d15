// "读取配置" end to end with a module whose echo is on: the user switched it
// on with "AT+E" on the command line, and every command comes back before
// its answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/dispatch.h"
#include "serial/terminal_link.h"
#include "tests/atconf/panel_fixture.h"

namespace panel_test {
namespace {

class EchoConf : public PanelFixture {};

TEST_F(EchoConf, AReadWithTheEchoOnShowsWhatAReadWithoutItShows)
{
    open_module();
    preset();
    press(idc::read_conf);
    ASSERT_EQ(status(), "读取成功!");
    const Panel without_echo = panel();

    const std::string typed = "AT+E\r\n";
    TerminalLink* link = console.front.open_link();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(write(link->fd, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_TRUE(wait_until([this] { return window.text(idc::log_view).find("+OK") != std::string::npos; }));
    window.delete_head(idc::log_view, -1);
    preset();
    press(idc::read_conf);
    EXPECT_EQ(status(), "读取成功!");
    EXPECT_EQ(panel(), without_echo);
    // The echoes are the module's console output, shown as it sent them;
    // the monitor shows what the chain kept once it reads again.
    EXPECT_TRUE(wait_until([this] { return window.text(idc::log_view).find("AT+APCHL=?") != std::string::npos; }))
        << window.text(idc::log_view);
    EXPECT_NE(window.text(idc::log_view).find("AT+WPRT=?"), std::string::npos);
    expect_no_answer_shown();
}

}  // namespace
}  // namespace panel_test
