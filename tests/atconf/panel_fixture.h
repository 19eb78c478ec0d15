// The status panel against the simulated module with the real monitor thread
// holding the port, as the window runs it: the port opened with "打开串口",
// the configuration buttons pressed on the test's thread, which plays the UI
// thread.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch.h"
#include "core/control_ids.h"
#include "core/headless_window.h"
#include "terminal/port_list.h"
#include "tests/support/waiting.h"
#include "tests/upgrade/module_fixture.h"

namespace panel_test {

// Every field of the status panel that the chains read or write.
inline const int text_fields[] = {idc::wifi_mode,   idc::reconnect_mode, idc::auto_address, idc::auto_port,
                                  idc::auto_timeout, idc::link_state,     idc::channel_list, idc::sta_ssid,
                                  idc::sta_password, idc::bssid,          idc::ap_ssid,      idc::ap_password,
                                  idc::ap_encryption, idc::ap_channel};
inline const int check_fields[] = {idc::auto_udp, idc::auto_server};

// Field contents by control ID; a check box shows as "0" or "1".
using Panel = std::map<int, std::string>;

// The simulator's settings as a new module holds them.
inline const std::vector<std::pair<std::string, std::string>> factory_settings = {
    {"WPRT", "0"},     {"ATM", "0"},          {"ATRM", "0,0,\"192.168.1.100\",8080"},
    {"CHL", "0"},      {"CHLL", "3fff"},      {"SSID", ""},
    {"KEY", "0,0,"},   {"BSSID", "0"},        {"APSSID", "quellport-sim"},
    {"APKEY", "0,0,"}, {"APENCRY", "0"},      {"APCHL", "0"},
};

inline const char keep[] = "keep";

inline const char all_channels[] = "1 2 3 4 5 6 7 8 9 10 11 12 13 14";

// What a read of a factory-new module shows over a preset panel (preset()).
inline Panel factory_panel()
{
    return {
        {idc::wifi_mode, "0"},
        {idc::reconnect_mode, "0"},
        {idc::auto_udp, "0"},
        {idc::auto_server, "0"},
        {idc::auto_address, "192.168.1.100"},
        {idc::auto_port, "8080"},
        {idc::auto_timeout, keep},
        {idc::link_state, "Station:未连接    SoftAP:未创建"},
        {idc::channel_list, all_channels},
        {idc::sta_ssid, ""},
        {idc::sta_password, ""},
        {idc::bssid, ""},
        {idc::ap_ssid, "quellport-sim"},
        {idc::ap_password, ""},
        {idc::ap_encryption, "0"},
        {idc::ap_channel, "0"},
    };
}

inline Panel with(Panel p, const Panel& changes)
{
    for (const auto& [id, value] : changes) p[id] = value;
    return p;
}

class PanelFixture : public ModuleFixture {
protected:
    void TearDown() override
    {
        if (opened) {
            dispatch_command(window, console, idc::close_port);
            EXPECT_TRUE(wait_until(
                [this] { return window.text(idc::status) == "串口已关闭！" && window.is_enabled(idc::open_port); }));
        }
        ModuleFixture::TearDown();
    }
    // A module with these options, its port opened as the user opens it.
    void open_module(const qpsim::Options& options = {})
    {
        start_module(options);
        window.delete_head(idc::log_view, -1);
        fill_comlist(window);
        dispatch_command(window, console, idc::open_port);
        opened = true;
        ASSERT_TRUE(wait_until([this] { return window.text(idc::status) == "已打开串口！"; }));
    }
    void factory_module()
    {
        for (const auto& [name, value] : factory_settings) ASSERT_TRUE(sim->set_config(name, value));
    }
    // Every text field shows "keep", the check boxes show ticked.
    void preset(int ticked = 1)
    {
        for (int id : text_fields) window.set_text(id, keep);
        for (int id : check_fields) window.set_check(id, ticked);
    }
    Panel panel()
    {
        Panel p;
        for (int id : text_fields) p[id] = window.text(id);
        for (int id : check_fields) p[id] = window.check_state(id) == BST_CHECKED ? "1" : "0";
        return p;
    }
    void fill(const Panel& values)
    {
        for (const auto& [id, value] : values) {
            if (id == idc::auto_udp || id == idc::auto_server)
                window.set_check(id, value == "1" ? BST_CHECKED : 0);
            else
                window.set_text(id, value);
        }
    }
    // Presses a configuration button and waits for its chain's end; the
    // three buttons are disabled meanwhile and usable again afterwards.
    void press(int button)
    {
        dispatch_command(window, console, button);
        ASSERT_TRUE(wait_until([this] { return !conf_chain_running(console); }, std::chrono::seconds(60)));
        for (int id : {idc::read_conf, idc::write_conf, idc::factory_reset}) EXPECT_TRUE(window.is_enabled(id)) << id;
    }
    // The same with the given bounds.
    void press(ConfChain chain, const AtBounds& bounds)
    {
        start_conf_chain(window, console, chain, bounds);
        ASSERT_TRUE(wait_until([this] { return !conf_chain_running(console); }, std::chrono::seconds(60)));
    }
    // The module's answers went to the chain, not to the log view.
    void expect_no_answer_shown()
    {
        EXPECT_EQ(window.text(idc::log_view).find("+OK"), std::string::npos) << window.text(idc::log_view);
    }
    std::string status() { return window.text(idc::status); }

    HeadlessWindow& window = process_window();
    WindowConsole console;
    bool opened = false;
};

}  // namespace panel_test
