/*
 * Works out where controls go and how large the window becomes, as plain numbers without touching
 * a widget. The top bar comes from a table in dialog units, the network panel from a pixel table
 * fixed at the left, and the extension panel is measured from the client area's right edge.
 * layout_placements joins the shown panels with the main column, which gets the width they leave.
 * panel_switch_resizes works on outer sizes, the others on the client area.
 */
#include "gui/layout.h"

#include <iterator>

#include "core/control_ids.h"
#include "core/control_table.h"

namespace {
// Top bar rectangles of the dialog template, in dialog units. The port
// list's template height of 30 units includes its open list; the closed
// field is 13 units high.
constexpr Placement top_bar_du[] = {
    {idc::port_caption, {6, 10, 41, 9}},     {idc::port_list, {47, 8, 48, 13}},
    {idc::open_port, {102, 7, 48, 16}},      {idc::close_port, {156, 7, 48, 16}},
    {idc::choose_firmware, {267, 7, 48, 16}}, {idc::start_upgrade, {322, 7, 48, 16}},
    {idc::stop_upgrade, {378, 7, 48, 16}},   {idc::save_log, {7, 31, 44, 8}},
    {idc::append_log, {54, 31, 44, 8}},      {idc::colour_log, {102, 31, 48, 8}},
    {idc::hex_show, {150, 31, 51, 8}},       {idc::hex_send, {205, 31, 52, 8}},
    {idc::erase_flash, {264, 31, 49, 8}},    {idc::reset_rts, {317, 31, 28, 8}},
    {idc::reset_esp, {348, 31, 25, 8}},      {idc::reset_rtthread, {378, 31, 51, 8}},
    {idc::open_log, {7, 46, 48, 14}},        {idc::open_log_dir, {62, 46, 48, 14}},
    {idc::clear_view, {118, 46, 48, 14}},    {idc::net_panel, {212, 46, 48, 14}},
    {idc::ext_panel, {267, 46, 48, 14}},     {idc::check_update, {322, 46, 48, 14}},
    {idc::help, {378, 46, 48, 14}},
};

// Pixels already, so these must not go through dialog_units_to_pixels. The group ends at x 310, 10
// short of net_panel_right.
constexpr Placement network_panel[] = {
    {idc::net_group, {10, 108, 300, 635}},
    {idc::net_server, {80, 130, 55, 20}},
    {idc::net_udp, {145, 130, 45, 20}},
    {idc::net_address_label, {15, 164, 75, 20}},
    {idc::net_address, {80, 162, 210, 20}},
    {idc::net_port_label, {15, 192, 75, 20}},
    {idc::net_port, {80, 189, 210, 20}},
    {idc::net_timeout_label, {15, 220, 75, 20}},
    {idc::net_timeout, {80, 216, 210, 20}},
    {idc::net_connect, {32, 248, 75, 20}},
    {idc::net_send, {124, 248, 75, 20}},
    {idc::net_disconnect, {216, 248, 75, 20}},
    {idc::net_clear_rx, {32, 276, 75, 20}},
    {idc::net_clear_tx, {124, 276, 75, 20}},
    {idc::net_reset_counters, {216, 276, 75, 20}},
    {idc::net_hex_rx, {32, 304, 105, 16}},
    {idc::net_hex_tx, {152, 304, 105, 16}},
    {idc::net_auto_send, {32, 332, 65, 16}},
    {idc::net_interval, {102, 332, 50, 16}},
    {idc::net_interval_unit, {157, 332, 30, 16}},
    {idc::net_send_on_accept, {192, 332, 105, 16}},
    {idc::net_rx_group, {15, 360, 290, 165}},
    {idc::net_rx_view, {15, 380, 290, 145}},
    {idc::net_tx_group, {15, 532, 290, 160}},
    {idc::net_tx_view, {15, 552, 290, 140}},
    {idc::net_rx_count_label, {15, 702, 38, 20}},
    {idc::net_rx_count, {47, 702, 100, 20}},
    {idc::net_tx_count_label, {152, 702, 38, 20}},
    {idc::net_tx_count, {190, 702, 100, 20}},
    {idc::net_status, {15, 724, 280, 16}},
};

// Rows of the configuration group: label and field at the same y.
struct FieldRow {
    int y, label, field;
};
constexpr FieldRow field_rows[] = {
    {34, idc::wifi_mode_label, idc::wifi_mode},
    {56, idc::reconnect_mode_label, idc::reconnect_mode},
    {88, idc::auto_address_label, idc::auto_address},
    {110, idc::auto_port_label, idc::auto_port},
    {132, idc::auto_timeout_label, idc::auto_timeout},
    {164, idc::link_state_label, idc::link_state},
    {186, idc::channel_list_label, idc::channel_list},
    {218, idc::sta_ssid_label, idc::sta_ssid},
    {240, idc::sta_password_label, idc::sta_password},
    {262, idc::bssid_label, idc::bssid},
    {294, idc::ap_ssid_label, idc::ap_ssid},
    {316, idc::ap_password_label, idc::ap_password},
    {338, idc::ap_encryption_label, idc::ap_encryption},
    {360, idc::ap_channel_label, idc::ap_channel},
};

constexpr int net_panel_right = 320;   // main column's left edge beside the network panel
// The group starts at W - 300, so the main column ends 10 pixels before it.
constexpr int ext_panel_width = 310;   // given up on the right for the extension panel
constexpr int panel_width = 300;       // added to the window per panel shown
constexpr int one_panel_width = 966;   // 666 + 300
constexpr int two_panel_width = 1266;  // 666 + 2 * 300
constexpr int panel_height = 790;      // a window 789 high or less is raised to it
constexpr int height_given_back = 265; // 790 - 265 = 525

// Every x is an offset from the client width W, so the panel follows the right edge; the y values
// are fixed.
void add_extension_panel(std::vector<Placement>& out, int W)
{
    out.push_back({idc::group_status, {W - 300, 10, 290, 410}});
    for (const FieldRow& r : field_rows) {
        out.push_back({r.label, {W - 280, r.y, 95, 20}});
        // The port field is cut to 45 and ends at W - 140, which leaves room on its row (y 110)
        // for the two switches at W - 126 and W - 61.
        out.push_back({r.field, {W - 185, r.y, r.field == idc::auto_port ? 45 : 165, 18}});
    }
    out.push_back({idc::auto_server, {W - 126, 110, 55, 18}});
    out.push_back({idc::auto_udp, {W - 61, 110, 45, 18}});
    out.push_back({idc::read_conf, {W - 282, 392, 76, 22}});
    out.push_back({idc::factory_reset, {W - 191, 392, 76, 22}});
    out.push_back({idc::write_conf, {W - 101, 392, 76, 22}});
    out.push_back({idc::group_quick, {W - 300, 435, 290, 310}});
    for (int row = 0; row < 10; ++row) {
        const idc::QuickRow& q = idc::quick_rows[row];
        // The last row starts at 455 + 29 * 9 = 716 and ends at 737, inside the group's bottom
        // edge at 745.
        int y = 455 + 29 * row;
        out.push_back({q.left_edit, {W - 290, y, 94, 21}});
        out.push_back({q.left_button, {W - 192, y, 26, 21}});
        out.push_back({q.right_edit, {W - 142, y, 94, 21}});
        out.push_back({q.right_button, {W - 44, y, 26, 21}});
    }
}

int round_div(int num, int den)
{
    // Integer division cuts toward zero, so half the divisor is added to the magnitude and the
    // sign put back: 246 / 4 = 61.5 gives 62, and -246 gives -62.
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}
}  // namespace

Rect dialog_units_to_pixels(Rect du)
{
    // Each value is rounded by itself: {6, 10, 41, 9} becomes {9, 16, 62, 15}.
    return {round_div(du.x * 6, 4), round_div(du.y * 13, 8), round_div(du.w * 6, 4), round_div(du.h * 13, 8)};
}

std::vector<Placement> top_bar_placements()
{
    std::vector<Placement> out;
    for (const Placement& p : top_bar_du) out.push_back({p.id, dialog_units_to_pixels(p.rect)});
    return out;
}

// Height comes before width here, the reverse of WindowSize. The top bar is not part of the
// result.
std::vector<Placement> layout_placements(int H, int W, bool ext_shown, bool net_shown)
{
    std::vector<Placement> out;
    // assign replaces the whole content, so it has to come before anything is appended.
    if (net_shown) out.assign(std::begin(network_panel), std::end(network_panel));
    if (ext_shown) add_extension_panel(out, W);
    int L = net_shown ? net_panel_right : 0;
    // With both panels in a client area 1251 wide, the column starts at 320 and is 1251 - 320 -
    // 310 = 621 wide.
    int M = W - L - (ext_shown ? ext_panel_width : 0);
    out.push_back({idc::status, {L + 2, H - 14, M - 2, 14}});
    out.push_back({idc::command_line, {L, H - 36, M, 22}});
    // The three rows meet without a gap: for H = 485 the log runs from 108 to 449, the command
    // line to 471 and the status line to 485.
    out.push_back({idc::log_view, {L, 108, M, H - 144}});
    return out;
}

std::vector<WindowSize> panel_switch_resizes(WindowSize outer, bool now_shown, bool other_shown)
{
    std::vector<WindowSize> out;
    // The width for the panels shown with the switched one included: the least width after
    // opening, and the threshold for shrinking when closing.
    int wanted = other_shown ? two_panel_width : one_panel_width;
    if (now_shown) {
        // Opening the first panel at 666 x 525 gives 966 x 525, then 966 x 790; the second entry
        // carries the new width. A window already large enough yields no entry.
        if (outer.w < wanted) {
            outer.w = wanted;
            out.push_back(outer);
        }
        if (outer.h < panel_height) {
            outer.h = panel_height;
            out.push_back(outer);
        }
    } else {
        // A window narrower than the panels called for keeps its width.
        if (outer.w >= wanted) {
            outer.w -= panel_width;
            out.push_back(outer);
        }
        // The height goes back when the last panel closes, as a remaining one still needs it: 790
        // becomes 525, and 1000 becomes 735.
        if (outer.h >= panel_height && !other_shown) {
            outer.h -= height_given_back;
            out.push_back(outer);
        }
    }
    return out;
}
