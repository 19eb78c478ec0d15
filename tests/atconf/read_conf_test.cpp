// "读取配置" end to end: the module's answers taken apart into the status
// panel, and a read that stops at a failing query.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch.h"
#include "atconf/module_conf.h"
#include "tests/atconf/panel_fixture.h"

namespace panel_test {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// Waits short enough for a test: the simulator answers within
// milliseconds, and nothing else talks on its line.
AtBounds quick_bounds()
{
    AtBounds b;
    b.reply = std::chrono::milliseconds(300);
    b.settle = std::chrono::milliseconds(5);
    return b;
}

class ReadConf : public PanelFixture {};

TEST_F(ReadConf, EveryAnswerLandsInItsField)
{
    open_module();
    struct Case {
        const char* what;
        Settings module;
        Panel changes;  // against factory_panel()
        int preset_ticks = 1;
    };
    const Case cases[] = {
        {"factory settings", {}, {}},
        {"client with a quoted address", {{"ATRM", "0,0,\"192.168.1.100\",600"}}, {{idc::auto_port, "600"}}},
        {"TCP server with an empty time-out",
         {{"ATRM", "0,1,,600"}},
         {{idc::auto_server, "1"}, {idc::auto_timeout, ""}, {idc::auto_address, keep}, {idc::auto_port, "600"}}},
        {"UDP server: the third field shown nowhere",
         {{"ATRM", "1,1,x,700"}},
         {{idc::auto_udp, "1"}, {idc::auto_server, "1"}, {idc::auto_address, keep}, {idc::auto_port, "700"}},
         0},
        {"address of two quotes", {{"ATRM", "0,0,\"\",1"}}, {{idc::auto_address, "\""}, {idc::auto_port, "1"}}},
        {"address of one quote", {{"ATRM", "0,0,\",1"}}, {{idc::auto_address, ""}, {idc::auto_port, "1"}}},
        {"channels 1 to 13", {{"CHLL", "1FFF"}}, {{idc::channel_list, "1 2 3 4 5 6 7 8 9 10 11 12 13"}}},
        {"channels 1 to 14", {{"CHLL", "3FFF"}}, {{idc::channel_list, all_channels}}},
        {"channels 1, 6 and 11", {{"CHLL", "421"}}, {{idc::channel_list, "1 6 11"}}},
        {"bit 14 alone", {{"CHLL", "4000"}}, {{idc::channel_list, ""}}},
        {"nine digits shown as they came", {{"CHLL", "123456789"}}, {{idc::channel_list, "123456789"}}},
        {"fixed channel", {{"CHL", "1,6"}}, {{idc::channel_list, "6"}}},
        {"fixed channel without a comma", {{"CHL", "7"}}, {{idc::channel_list, keep}}},
        {"empty passwords", {{"KEY", "0,0,"}, {"APKEY", "1,0,"}}, {{idc::sta_password, ""}, {idc::ap_password, ""}}},
        {"passwords behind the second comma",
         {{"KEY", "0,1,secret"}, {"APKEY", "1,0,a,b"}},
         {{idc::sta_password, "secret"}, {idc::ap_password, "a,b"}}},
        {"BSSID and SoftAP channel behind a comma",
         {{"BSSID", "1,28:6d:cd:5a:01:02"}, {"APCHL", "1,11"}},
         {{idc::bssid, "28:6d:cd:5a:01:02"}, {idc::ap_channel, "11"}}},
        {"linked station with a quoted SSID, SoftAP up",
         {{"WPRT", "3"}, {"SSID", "\"home\""}, {"APENCRY", "4"}},
         {{idc::wifi_mode, "3"}, {idc::sta_ssid, "\"home\""}, {idc::ap_encryption, "4"},
          {idc::link_state, "Station:已连接    SoftAP:已创建"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        factory_module();
        for (const auto& [name, value] : c.module) ASSERT_TRUE(sim->set_config(name, value));
        preset(c.preset_ticks);
        press(ConfChain::read, quick_bounds());
        EXPECT_EQ(status(), "读取成功!");
        EXPECT_EQ(panel(), with(factory_panel(), c.changes));
    }
    expect_no_answer_shown();
}


TEST_F(ReadConf, AFailingQueryStopsTheRead)
{
    open_module();
    struct Fault {
        const char* what;
        std::function<void(qpsim::Simulator&)> set;
        std::string status;
    };
    const Fault cases[] = {
        {"silent module", [](qpsim::Simulator& s) { s.set_silent_at(true); }, "接收AT指令[AT+WPRT=?]回复超时!"},
        {"AT+APLKSTT unanswered after AT+LKSTT", [](qpsim::Simulator& s) { s.set_no_reply("APLKSTT"); },
         "接收AT指令[AT+APLKSTT=?]回复超时!"},
        {"AT+CHLL refused", [](qpsim::Simulator& s) { s.set_error_reply("CHLL", -3); },
         "AT指令[AT+CHLL=?]接收到错误回复码[-3]!"},
        {"AT+SSID refused", [](qpsim::Simulator& s) { s.set_error_reply("SSID"); },
         "AT指令[AT+SSID=?]接收到错误回复码[-4]!"},
    };
    preset();
    const Panel before = panel();
    for (const Fault& c : cases) {
        SCOPED_TRACE(c.what);
        factory_module();
        c.set(*sim);
        press(ConfChain::read, quick_bounds());
        EXPECT_EQ(status(), c.status);
        // Nothing is shown as read: the fields read before the failure
        // keep what they showed.
        EXPECT_EQ(panel(), before);
        sim->set_silent_at(false);
        sim->set_no_reply("");
        sim->set_error_reply("");
    }
    expect_no_answer_shown();
}

// An answer that is not of its field's shape (here the module's own, in
// the test a stale answer to another command would look the same) ends
// the read with the command and the answer named; nothing is shown.
TEST_F(ReadConf, AnAnswerOfTheWrongShapeEndsTheReadAndShowsNothing)
{
    open_module();
    struct Case {
        const char* setting;
        const char* value;
    };
    const Case cases[] = {
        {"WPRT", "0,0,secret"}, {"WPRT", ""},        {"ATM", "x"},           {"ATRM", "a,0,h,1"},
        {"ATRM", "0"},          {"ATRM", "0,0,h,p"}, {"CHL", "1,x"},         {"CHL", "3fff"},
        {"CHLL", "zz"},         {"KEY", "x"},        {"KEY", "secret,1,x"},  {"BSSID", "0,secret"},
        {"BSSID", "1,28:6d:cd"}, {"APKEY", "1,"},   {"APENCRY", "wpa"},     {"APCHL", "1,"},
    };
    preset();
    const Panel before = panel();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        factory_module();
        ASSERT_TRUE(sim->set_config(c.setting, c.value));
        press(idc::read_conf);
        const std::string quoted = std::string("AT指令[AT+") + c.setting + "=?]回复格式[+OK=" + c.value + "\r\n";
        EXPECT_EQ(status().rfind(quoted, 0), 0u) << status();
        EXPECT_TRUE(status().ends_with("]错误!!")) << status();
        EXPECT_EQ(panel(), before);
    }
}

// The module's answers in 3-byte pieces, or with their empty line coming
// apart from them: both chains still succeed.
TEST_F(ReadConf, RepliesInPiecesAndLateEmptyLinesStillSucceed)
{
    open_module();
    struct Case {
        const char* what;
        int split_ms;
        int late_ms;
    };
    const Case cases[] = {
        {"split replies", 2, 0},
        {"late empty line", 0, 40},
        {"both", 2, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        factory_module();
        sim->set_split_replies(c.split_ms);
        sim->set_late_empty_line(c.late_ms);
        preset();
        press(idc::read_conf);
        EXPECT_EQ(status(), "读取成功!");
        EXPECT_EQ(panel(), factory_panel());
        press(idc::write_conf);
        EXPECT_EQ(status(), "配置成功!");
    }
    sim->set_split_replies(0);
    sim->set_late_empty_line(0);
    expect_no_answer_shown();
}

// At the line's pace a fast reader gets the replies byte by byte, the CR
// of a line end in one read and its LF in the next.
TEST_F(ReadConf, APacedLineDeliversByteByByte)
{
    qpsim::Options paced;
    paced.pace = true;
    open_module(paced);
    ASSERT_TRUE(wait_until([this] { return sim->queued_output() == 0; })) << "the boot banner is out";
    preset();
    press(idc::read_conf);
    EXPECT_EQ(status(), "读取成功!");
    EXPECT_EQ(panel(), factory_panel());
    press(idc::write_conf);
    EXPECT_EQ(status(), "配置成功!");
}

TEST_F(ReadConf, NoOpenPortSendsNothing)
{
    start_module(qpsim::Options{});
    window.set_text(idc::status, "就绪!");
    preset();
    EXPECT_EQ(load_w60x_conf(window), -1);
    EXPECT_EQ(set_w60x_conf(window), -1);
    EXPECT_EQ(reset_w60x_conf(window), -1);
    press(idc::read_conf);
    EXPECT_EQ(window.text(idc::status), "就绪!");
    EXPECT_EQ(sim->received_bytes(), "");
}

}  // namespace
}  // namespace panel_test
