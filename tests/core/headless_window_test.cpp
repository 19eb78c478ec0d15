// The in-memory window that logic tests and headless sub-commands use.
#include <gtest/gtest.h>

#include "core/control_ids.h"
#include "core/headless_window.h"

namespace {
using ColourRun = HeadlessWindow::Run;

TEST(HeadlessWindow, AppendsKeepColourRunsAndDeleteHeadCountsCharacters)
{
    HeadlessWindow w;
    w.append(idc::log_view, "ab");
    w.append(idc::log_view, "c");
    w.append(idc::log_view, "中文", rgb(255, 0, 0));
    w.append(idc::log_view, "d", rgb(0, 0, 255));
    EXPECT_EQ(w.runs(idc::log_view),
              (std::vector<ColourRun>{{0, "abc"}, {rgb(255, 0, 0), "中文"}, {rgb(0, 0, 255), "d"}}));
    EXPECT_EQ(w.text_length(idc::log_view), 6);
    w.delete_head(idc::log_view, 4);
    EXPECT_EQ(w.text(idc::log_view), "文d");
    w.delete_head(idc::log_view, -1);
    EXPECT_EQ(w.text(idc::log_view), "");
}

TEST(HeadlessWindow, SplitCharacterAndCodePage)
{
    HeadlessWindow w;
    w.append(idc::log_view, "\xE4\xB8");
    w.append(idc::log_view, "\xAD");
    EXPECT_EQ(w.text(idc::log_view), "中");
    ASSERT_TRUE(w.set_code_page(idc::log_view, CodePage::gb2312));
    EXPECT_EQ(w.text(idc::log_view), "");
    w.append(idc::log_view, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(w.text(idc::log_view), "中文");
}

TEST(HeadlessWindow, GetTextNeverSplitsACharacter)
{
    HeadlessWindow w;
    w.set_text(idc::status, "就绪!");
    char out[8];
    EXPECT_EQ(w.get_text(idc::status, out, 5), 3);
    EXPECT_STREQ(out, "就");
    EXPECT_EQ(w.get_text(idc::status, out, 8), 7);
    EXPECT_STREQ(out, "就绪!");
}

TEST(HeadlessWindow, PortListSortedWithToolTipOfTheSelectedEntry)
{
    HeadlessWindow w;
    w.port_list_add(idc::port_list, "COM3", "/dev/ttyS2");
    w.port_list_add(idc::port_list, "COM101", "/dev/ttyUSB0");
    w.port_list_select_first(idc::port_list);
    EXPECT_EQ(w.port_entries(idc::port_list), (std::vector<std::string>{"COM101", "COM3"}));
    EXPECT_EQ(w.text(idc::port_list), "COM101");
    EXPECT_EQ(w.port_tool_tip(idc::port_list), "/dev/ttyUSB0");
    w.port_list_reset(idc::port_list);
    EXPECT_EQ(w.text(idc::port_list), "");
}

TEST(HeadlessWindow, MessageBoxesAndChecksAreRecorded)
{
    HeadlessWindow w;
    std::string seen;
    w.on_message_box = [&](const std::string& t) { seen = t; };
    w.message_box("串口选择不正确！");
    EXPECT_EQ(seen, "串口选择不正确！");
    EXPECT_EQ(w.message_boxes(), (std::vector<std::string>{"串口选择不正确！"}));
    w.set_check(idc::save_log, 5);
    EXPECT_EQ(w.check_state(idc::save_log), BST_CHECKED);
    w.enable(idc::open_port, false);
    EXPECT_FALSE(w.is_enabled(idc::open_port));
}
}  // namespace
