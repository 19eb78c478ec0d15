// "提交配置" and "恢复出厂" end to end: the exact bytes the module receives,
// a chain that stops at a refused command, fields too long for a command,
// and a read, edit and write that survives the module's restart.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/atconf/panel_fixture.h"

namespace panel_test {
namespace {

// The panel with every field empty and both boxes unticked.
Panel empty_panel()
{
    Panel p;
    for (int id : text_fields) p[id] = "";
    for (int id : check_fields) p[id] = "0";
    return p;
}

const Panel client = {{idc::auto_address, "10.0.0.2"}, {idc::auto_timeout, "30"}, {idc::auto_port, "9000"}};

class WriteConf : public PanelFixture {};

TEST_F(WriteConf, SendsExactlyTheseCommands)
{
    open_module();
    struct Case {
        const char* what;
        Panel fields;  // against empty_panel()
        std::string sent;
    };
    const Case cases[] = {
        {"all empty",
         {},
         "AT+WPRT=!0\r\nAT+ATM=!0\r\nAT+ATRM=!0,0,,\r\nAT+BSSID=!0\r\nAT+APENCRY=!0\r\nAT+APCHL=!1,0\r\n"},
        {"BSSID of two characters",
         with(client, {{idc::bssid, "ab"}}),
         "AT+WPRT=!0\r\nAT+ATM=!0\r\nAT+ATRM=!0,0,10.0.0.2,9000\r\nAT+BSSID=!0\r\nAT+APENCRY=!0\r\nAT+APCHL=!1,0\r\n"},
        {"BSSID of three characters",
         with(client, {{idc::bssid, "abc"}}),
         "AT+WPRT=!0\r\nAT+ATM=!0\r\nAT+ATRM=!0,0,10.0.0.2,9000\r\nAT+BSSID=!1,abc\r\nAT+APENCRY=!0\r\nAT+APCHL=!1,0\r\n"},
        {"UDP client",
         with(client, {{idc::auto_udp, "1"}}),
         "AT+WPRT=!0\r\nAT+ATM=!0\r\nAT+ATRM=!1,0,10.0.0.2,9000\r\nAT+BSSID=!0\r\nAT+APENCRY=!0\r\nAT+APCHL=!1,0\r\n"},
        {"TCP server",
         with(client, {{idc::auto_server, "1"}}),
         "AT+WPRT=!0\r\nAT+ATM=!0\r\nAT+ATRM=!0,1,30,9000\r\nAT+BSSID=!0\r\nAT+APENCRY=!0\r\nAT+APCHL=!1,0\r\n"},
        {"UDP and server both ticked: the port alone",
         with(client, {{idc::auto_udp, "1"}, {idc::auto_server, "1"}}),
         "AT+WPRT=!0\r\nAT+ATM=!0\r\nAT+ATRM=!1,1,9000\r\nAT+BSSID=!0\r\nAT+APENCRY=!0\r\nAT+APCHL=!1,0\r\n"},
        {"every field",
         with(client, {{idc::wifi_mode, " 3x"},
                       {idc::reconnect_mode, "1"},
                       {idc::sta_ssid, "home net"},
                       {idc::sta_password, "secret12"},
                       {idc::bssid, "28:6d:cd:5a:01:02"},
                       {idc::ap_ssid, "\"ap\""},
                       {idc::ap_password, "appass99"},
                       {idc::ap_encryption, "4"},
                       {idc::ap_channel, "11"}}),
         "AT+WPRT=!3\r\nAT+ATM=!1\r\nAT+ATRM=!0,0,10.0.0.2,9000\r\nAT+SSID=!home net\r\nAT+KEY=!0,1,secret12\r\n"
         "AT+BSSID=!1,28:6d:cd:5a:01:02\r\nAT+APSSID=!\"ap\"\r\nAT+APKEY=!1,0,appass99\r\nAT+APENCRY=!4\r\n"
         "AT+APCHL=!1,11\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(with(empty_panel(), c.fields));
        sim->clear_received();
        press(idc::write_conf);
        EXPECT_EQ(status(), "配置成功!");
        EXPECT_EQ(sim->received_bytes(), c.sent);
    }
    // The module saved what the last write sent.
    EXPECT_EQ(sim->saved_config("SSID"), "home net");
    EXPECT_EQ(sim->saved_config("KEY"), "0,1,secret12");
    EXPECT_EQ(sim->saved_config("APCHL"), "1,11");
    expect_no_answer_shown();
}

TEST_F(WriteConf, ARefusedPasswordStopsTheWrite)
{
    open_module();
    sim->set_error_reply("KEY");
    fill(with(empty_panel(), with(client, {{idc::wifi_mode, "3"},
                                           {idc::sta_ssid, "home"},
                                           {idc::sta_password, "secret12"},
                                           {idc::bssid, "abc"},
                                           {idc::ap_ssid, "ap"}})));
    sim->clear_received();
    press(idc::write_conf);
    EXPECT_EQ(status(), "AT指令[AT+KEY=!0,1,secret12]接收到错误回复码[-4]!");
    EXPECT_EQ(sim->received_bytes(),
              "AT+WPRT=!3\r\nAT+ATM=!0\r\nAT+ATRM=!0,0,10.0.0.2,9000\r\nAT+SSID=!home\r\nAT+KEY=!0,1,secret12\r\n");
    EXPECT_EQ(sim->saved_config("WPRT"), "3");
    EXPECT_EQ(sim->saved_config("SSID"), "home");
    EXPECT_EQ(sim->saved_config("BSSID"), "0");
    EXPECT_EQ(sim->saved_config("APSSID"), "quellport-sim");
}

// A command has a buffer of 1024 bytes: a field that makes it longer is
// refused before anything is sent, and the status line names the field.
TEST_F(WriteConf, AFieldTooLongForItsCommandIsNamedAndNothingIsSent)
{
    open_module();
    const std::size_t ssid_room = 1023 - std::string("AT+SSID=!\r\n").size();
    struct Case {
        const char* what;
        Panel fields;
        std::string status;
    };
    const Case cases[] = {
        {"SSID", {{idc::sta_ssid, std::string(ssid_room + 1, 's')}}, "字段[Station's SSID]内容过长，配置未提交!"},
        {"SoftAP password", {{idc::ap_password, std::string(1023, 'p')}}, "字段[SoftAP用户密码]内容过长，配置未提交!"},
        {"address, the longer of the auto-work fields",
         {{idc::auto_address, std::string(600, 'a')}, {idc::auto_port, std::string(500, '1')}},
         "字段[自动工作地址]内容过长，配置未提交!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(with(empty_panel(), c.fields));
        sim->clear_received();
        press(idc::write_conf);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(sim->received_bytes(), "");
    }
    // One byte less fits and goes out whole (the module refuses so long a
    // name, which does not matter here).
    std::string longest = std::string(ssid_room, 's');
    fill(with(empty_panel(), {{idc::sta_ssid, longest}}));
    sim->clear_received();
    press(idc::write_conf);
    EXPECT_NE(sim->received_bytes().find("AT+SSID=!" + longest + "\r\n"), std::string::npos);
    EXPECT_EQ(status().rfind("AT指令[AT+SSID=!sss", 0), 0u) << status().substr(0, 40);
}

// A line end inside a field would end its command and send the rest as a
// command of its own: the write is refused, the field named, nothing sent.
TEST_F(WriteConf, AFieldWithALineBreakIsNamedAndNothingIsSent)
{
    open_module();
    struct Case {
        int field;
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        {idc::sta_ssid, "Station's SSID", "lab\nAT+Z"},      {idc::sta_password, "Station's 密码", "pw\r"},
        {idc::bssid, "指定BSSID", "28:6d\r\nAT+RSTF"},        {idc::ap_ssid, "SoftAP's SSID", "\nap"},
        {idc::ap_password, "SoftAP用户密码", "a\rb"},          {idc::auto_address, "自动工作地址", "10.0.0.2\nAT+Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fill(with(empty_panel(), {{c.field, c.text}}));
        sim->clear_received();
        press(idc::write_conf);
        EXPECT_EQ(status(), std::string("字段[") + c.label + "]不能包含换行");
        EXPECT_EQ(sim->received_bytes(), "");
    }
}

const char factory_reset_question[] = "恢复出厂设置将清除模块的全部配置(SSID、密码等)并重启模块，确定吗？";

// "恢复出厂" asks first: No (the default, and what Enter or Escape give)
// sends nothing and leaves the module, the fields and the status line as
// they were.
TEST_F(WriteConf, FactoryResetAnsweredNoLeavesTheModuleAlone)
{
    open_module();
    ASSERT_TRUE(sim->set_config("SSID", "mine"));
    preset();
    const Panel before = panel();
    const std::string status_before = status();
    const std::size_t asked = window.questions().size();
    sim->clear_received();
    window.set_question_answer(false);
    press(idc::factory_reset);
    ASSERT_EQ(window.questions().size(), asked + 1);
    EXPECT_EQ(window.questions().back(), factory_reset_question);
    EXPECT_EQ(sim->received_bytes(), "");
    EXPECT_EQ(sim->saved_config("SSID"), "mine");
    EXPECT_EQ(sim->reset_count(), 0);
    EXPECT_EQ(panel(), before);
    EXPECT_EQ(status(), status_before);
}

// Answered Yes: the module is reset and restarted; once it answers again
// the fields are read from it and show its factory values. A reset that
// fails leaves the fields as they were.
TEST_F(WriteConf, FactoryReset)
{
    const std::string probe = "AT\r\n";
    const std::string read_start = "AT+WPRT=?\r\n";
    open_module();
    window.set_question_answer(true);
    struct Case {
        const char* what;
        std::function<void(qpsim::Simulator&)> fault;
        std::string status;
        std::string sent;
        bool restarts;
    };
    const Case cases[] = {
        {"answered", [](qpsim::Simulator&) {}, "已经恢复出厂设置并重启!", "AT+RSTF\r\nAT+Z\r\n", true},
        {"AT+Z unanswered", [](qpsim::Simulator& s) { s.set_no_reply("Z"); }, "接收AT指令[AT+Z]回复超时!",
         "AT+RSTF\r\nAT+Z\r\n", false},
        {"AT+RSTF refused", [](qpsim::Simulator& s) { s.set_error_reply("RSTF"); },
         "AT指令[AT+RSTF]接收到错误回复码[-4]!", "AT+RSTF\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sim->set_config("SSID", "mine"));
        ASSERT_TRUE(sim->set_config("APSSID", "my-ap"));
        c.fault(*sim);
        preset();
        Panel before = panel();
        int restarts = sim->reset_count();
        const std::size_t asked = window.questions().size();
        sim->clear_received();
        window.delete_head(idc::log_view, -1);
        press(idc::factory_reset);
        EXPECT_EQ(window.questions().size(), asked + 1);
        EXPECT_EQ(status(), c.status);
        std::string sent = sim->received_bytes();
        // The read that follows a restart: its queries from "AT+WPRT=?" on.
        const std::size_t read_at = sent.find(read_start);
        EXPECT_EQ(read_at != std::string::npos, c.restarts) << sent;
        if (read_at != std::string::npos) sent.resize(read_at);
        // A restart is followed by "AT" until the module answers again.
        std::size_t probes = 0;
        while (c.restarts && sent.ends_with(probe)) {
            sent.resize(sent.size() - probe.size());
            ++probes;
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(probes > 0, c.restarts);
        if (c.restarts) {
            EXPECT_EQ(sim->reset_count(), restarts + 1) << "the chain ends once the module is back";
            EXPECT_EQ(panel(), factory_panel()) << "the fields show the module's factory values";
            // The restarted module's banner reaches the console, not a chain.
            EXPECT_TRUE(wait_until([this] { return window.text(idc::log_view).find("AT firmware ready") != std::string::npos; }));
            EXPECT_EQ(sim->config("SSID"), "");
        } else {
            EXPECT_EQ(panel(), before) << "nothing was read";
            EXPECT_EQ(sim->saved_config("SSID"), "mine");
        }
        sim->set_no_reply("");
        sim->set_error_reply("");
    }
    window.set_question_answer(false);
}

// The module comes back from its restart but fails the read: the status
// line says why the fields do not show the factory values, and they keep
// what they showed.
TEST_F(WriteConf, FactoryResetWhoseReadFailsSaysSo)
{
    open_module();
    window.set_question_answer(true);
    ASSERT_TRUE(sim->set_config("SSID", "mine"));
    sim->set_error_reply("WPRT");
    preset();
    const Panel before = panel();
    press(idc::factory_reset);
    window.set_question_answer(false);
    sim->set_error_reply("");
    EXPECT_EQ(status(), "AT指令[AT+WPRT=?]接收到错误回复码[-4]!");
    EXPECT_EQ(panel(), before);
    EXPECT_EQ(sim->config("SSID"), "") << "the reset itself went through";
}

TEST_F(WriteConf, ReadEditAndWriteSurviveARestart)
{
    open_module();
    press(idc::read_conf);
    ASSERT_EQ(status(), "读取成功!");
    const Panel edits = {{idc::wifi_mode, "3"},       {idc::sta_ssid, "roundtrip"}, {idc::sta_password, "pw123456"},
                         {idc::auto_udp, "1"},        {idc::auto_address, "10.1.1.1"}, {idc::auto_port, "7000"},
                         {idc::ap_channel, "11"},     {idc::bssid, "28:6d:cd:5a:01:02"}};
    fill(edits);
    press(idc::write_conf);
    ASSERT_EQ(status(), "配置成功!");
    window.delete_head(idc::log_view, -1);
    sim->reset();
    // Once its banner is out, the restarted module listens.
    ASSERT_TRUE(wait_until([this] { return window.text(idc::log_view).find("AT firmware ready") != std::string::npos; }));
    preset(0);
    press(idc::read_conf);
    ASSERT_EQ(status(), "读取成功!");
    Panel got = panel();
    for (const auto& [id, value] : edits) EXPECT_EQ(got[id], value) << id;
    EXPECT_EQ(got[idc::auto_server], "0");
    EXPECT_EQ(got[idc::link_state], "Station:已连接    SoftAP:已创建");
    EXPECT_EQ(got[idc::ap_ssid], "quellport-sim");
}

// The monitor thread is busy showing a console flood when the read starts:
// the chain ends (a flood line may be taken for the answer), the buttons
// come back, and the console goes on.
TEST_F(WriteConf, AChainDuringAConsoleFloodEnds)
{
    qpsim::Options flood;
    flood.flood_rate = 200000;
    open_module(flood);
    ASSERT_TRUE(wait_until([this] { return window.text_length(idc::log_view) > 10000; }));
    press(idc::read_conf);
    std::string after = status();
    EXPECT_TRUE(after == "读取成功!" || after.rfind("AT指令[", 0) == 0 || after.rfind("接收AT指令[", 0) == 0) << after;
    std::string shown = window.text(idc::log_view);
    EXPECT_TRUE(wait_until([&] { return window.text(idc::log_view) != shown; }));
}

}  // namespace
}  // namespace panel_test
