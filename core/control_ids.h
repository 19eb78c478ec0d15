// Control IDs of the main dialog. Every control is addressed by its number;
// the names below are for readers of the code.
#pragma once

namespace idc {
// Top bar
inline constexpr int port_caption = 0;  // the one label without an ID
// The numbers here must agree with the bare numbers in the rows of the control table. An operation
// on a number without a row ends in refuse_unknown_control, which aborts, while a number that
// belongs to another row silently addresses that other control.
inline constexpr int port_list = 40000;
inline constexpr int open_port = 40001;
inline constexpr int close_port = 40002;
inline constexpr int choose_firmware = 40003;
inline constexpr int start_upgrade = 40004;
inline constexpr int stop_upgrade = 40005;
inline constexpr int save_log = 40006;
inline constexpr int append_log = 40007;
inline constexpr int colour_log = 40016;
inline constexpr int hex_show = 40018;
inline constexpr int hex_send = 40017;
// This and the two IDs below lie just above 40126, the end of the network panel's range, so
// in_network_panel leaves these three check boxes out.
inline constexpr int erase_flash = 40129;
inline constexpr int reset_rts = 40128;
inline constexpr int reset_esp = 40127;
inline constexpr int reset_rtthread = 40019;
inline constexpr int open_log = 40011;
inline constexpr int open_log_dir = 40012;
inline constexpr int clear_view = 40014;
// A push button of the top bar whose number falls inside the extension panel's range;
// in_extension_panel excludes 40068 by name for that reason.
inline constexpr int net_panel = 40068;
// One below 40021, where the extension panel's range starts, so the button is not counted as part
// of the panel.
inline constexpr int ext_panel = 40020;
inline constexpr int check_update = 40015;
inline constexpr int help = 40013;

// Console area
inline constexpr int log_view = 40008;
inline constexpr int status = 40010;
inline constexpr int command_line = 40009;

// Extension panel: module configuration
inline constexpr int group_status = 40023;
inline constexpr int wifi_mode = 40046;
inline constexpr int reconnect_mode = 40056;
inline constexpr int auto_address = 40074;
inline constexpr int auto_port = 40075;
// This and auto_udp are check boxes carrying their own captions, so they have no entry among the
// label IDs below.
inline constexpr int auto_server = 40073;
inline constexpr int auto_udp = 40072;
inline constexpr int auto_timeout = 40076;
inline constexpr int link_state = 40057;
// A read-only edit like link_state, not a drop-down: the port_list calls do nothing on it.
inline constexpr int channel_list = 40058;
inline constexpr int sta_ssid = 40059;
inline constexpr int sta_password = 40060;
inline constexpr int bssid = 40066;
inline constexpr int ap_ssid = 40061;
inline constexpr int ap_password = 40062;
inline constexpr int ap_encryption = 40063;
inline constexpr int ap_channel = 40064;
// Their captions
inline constexpr int wifi_mode_label = 40027;
inline constexpr int reconnect_mode_label = 40026;
inline constexpr int auto_address_label = 40069;
inline constexpr int auto_port_label = 40070;
inline constexpr int auto_timeout_label = 40071;
inline constexpr int link_state_label = 40025;
inline constexpr int channel_list_label = 40028;
inline constexpr int sta_ssid_label = 40029;
inline constexpr int sta_password_label = 40030;
inline constexpr int bssid_label = 40065;
inline constexpr int ap_ssid_label = 40031;
inline constexpr int ap_password_label = 40032;
inline constexpr int ap_encryption_label = 40033;
inline constexpr int ap_channel_label = 40034;
inline constexpr int read_conf = 40021;
inline constexpr int write_conf = 40022;
inline constexpr int factory_reset = 40067;
inline constexpr int group_quick = 40024;

// Network panel
inline constexpr int net_group = 40097;
// Both panel tests are plain range checks, so a control added to this panel needs a number from
// 40097 to 40126 to be recognised as part of it.
inline constexpr int net_server = 40098;
inline constexpr int net_udp = 40099;
inline constexpr int net_address = 40103;
inline constexpr int net_port = 40104;
inline constexpr int net_timeout = 40105;
inline constexpr int net_connect = 40106;
inline constexpr int net_disconnect = 40107;
inline constexpr int net_send = 40108;
inline constexpr int net_clear_rx = 40109;
inline constexpr int net_clear_tx = 40110;
inline constexpr int net_reset_counters = 40112;
inline constexpr int net_hex_rx = 40121;
inline constexpr int net_hex_tx = 40122;
inline constexpr int net_auto_send = 40123;
inline constexpr int net_interval = 40124;
inline constexpr int net_send_on_accept = 40126;
// Read-only rich edit, whereas net_tx_view is an editable one; both take appended, coloured text.
inline constexpr int net_rx_view = 40115;
inline constexpr int net_tx_view = 40114;
// The two counters are labels that start with the caption "0", so they are set as text, not as
// numbers.
inline constexpr int net_rx_count = 40117;
inline constexpr int net_tx_count = 40118;
inline constexpr int net_status = 40120;
// Captions and frames
inline constexpr int net_address_label = 40100;
inline constexpr int net_port_label = 40101;
inline constexpr int net_timeout_label = 40102;
inline constexpr int net_interval_unit = 40125;
inline constexpr int net_rx_group = 40113;
inline constexpr int net_tx_group = 40111;
inline constexpr int net_rx_count_label = 40116;
inline constexpr int net_tx_count_label = 40119;

// Quick commands, row by row: left edit, its button, right edit, its button.
struct QuickRow {
    // Each edit is paired with the button that follows it, so the order of the four members
    // decides which text a button sends.
    int left_edit, left_button, right_edit, right_button;
};
// The pairs have to be listed because no fixed offset links them: 40035 goes with 40045 (10
// apart), 40036 with 40047 (11 apart), 40077 with 40082 (5 apart).
inline constexpr QuickRow quick_rows[10] = {
    {40035, 40045, 40040, 40051}, {40036, 40047, 40041, 40052}, {40037, 40048, 40042, 40053},
    {40038, 40049, 40043, 40054}, {40039, 40050, 40044, 40055}, {40077, 40082, 40087, 40096},
    {40078, 40085, 40088, 40095}, {40079, 40084, 40089, 40094}, {40080, 40083, 40090, 40093},
    {40081, 40086, 40091, 40092},
};

// The edit whose text a "<=" button sends, 0 if id is no such button.
constexpr int quick_edit_of_button(int id)
{
    // Looks at both buttons of a row before moving on. For 40052 the second row matches on its
    // right button and gives 40041; an edit's own number, such as 40035, matches nothing.
    for (const QuickRow& r : quick_rows) {
        if (r.left_button == id) return r.left_edit;
        if (r.right_button == id) return r.right_edit;
    }
    // 0 is also the number of port_caption, but that is a label and stands in no quick row, so the
    // result stays unambiguous.
    return 0;
}
}  // namespace idc
