#include "gui/layout.h"

#include <iterator>

#include "core/control_ids.h"
#include "core/control_table.h"

namespace {
// Top bar rectangles of the dialog template, in dialog units. The port
// list's template height of 30 units includes its open list; the closed
// field is 13 units high.
constexpr Placement top_bar_du[] = {
    {0, {6, 10, 41, 9}},       {40000, {47, 8, 48, 13}},  {40001, {102, 7, 48, 16}},
    {40002, {156, 7, 48, 16}}, {40003, {267, 7, 48, 16}}, {40004, {322, 7, 48, 16}},
    {40005, {378, 7, 48, 16}}, {40006, {7, 31, 44, 8}},   {40007, {54, 31, 44, 8}},
    {40016, {102, 31, 48, 8}}, {40018, {150, 31, 51, 8}}, {40017, {205, 31, 52, 8}},
    {40129, {264, 31, 49, 8}}, {40128, {317, 31, 28, 8}}, {40127, {348, 31, 25, 8}},
    {40019, {378, 31, 51, 8}}, {40011, {7, 46, 48, 14}},  {40012, {62, 46, 48, 14}},
    {40014, {118, 46, 48, 14}}, {40068, {212, 46, 48, 14}}, {40020, {267, 46, 48, 14}},
    {40015, {322, 46, 48, 14}}, {40013, {378, 46, 48, 14}},
};

constexpr Placement network_panel[] = {
    {40097, {10, 108, 300, 635}}, {40098, {80, 130, 55, 20}},   {40099, {145, 130, 45, 20}},
    {40100, {15, 164, 75, 20}},   {40103, {80, 162, 210, 20}},  {40101, {15, 192, 75, 20}},
    {40104, {80, 189, 210, 20}},  {40102, {15, 220, 75, 20}},   {40105, {80, 216, 210, 20}},
    {40106, {32, 248, 75, 20}},   {40108, {124, 248, 75, 20}},  {40107, {216, 248, 75, 20}},
    {40109, {32, 276, 75, 20}},   {40110, {124, 276, 75, 20}},  {40112, {216, 276, 75, 20}},
    {40121, {32, 304, 105, 16}},  {40122, {152, 304, 105, 16}}, {40123, {32, 332, 65, 16}},
    {40124, {102, 332, 50, 16}},  {40125, {157, 332, 30, 16}},  {40126, {192, 332, 105, 16}},
    {40113, {15, 360, 290, 165}}, {40115, {15, 380, 290, 145}}, {40111, {15, 532, 290, 160}},
    {40114, {15, 552, 290, 140}}, {40116, {15, 702, 38, 20}},   {40117, {47, 702, 100, 20}},
    {40119, {152, 702, 38, 20}},  {40118, {190, 702, 100, 20}}, {40120, {15, 724, 280, 16}},
};

// Rows of the configuration group: label and field at the same y.
struct FieldRow {
    int y, label, field;
};
constexpr FieldRow field_rows[] = {
    {34, 40027, 40046},  {56, 40026, 40056},  {88, 40069, 40074},  {110, 40070, 40075},
    {132, 40071, 40076}, {164, 40025, 40057}, {186, 40028, 40058}, {218, 40029, 40059},
    {240, 40030, 40060}, {262, 40065, 40066}, {294, 40031, 40061}, {316, 40032, 40062},
    {338, 40033, 40063}, {360, 40034, 40064},
};

constexpr int net_panel_right = 320;   // main column's left edge beside the network panel
constexpr int ext_panel_width = 310;   // given up on the right for the extension panel
constexpr int panel_width = 300;       // added to the window per panel shown
constexpr int one_panel_width = 966;   // 666 + 300
constexpr int two_panel_width = 1266;  // 666 + 2 * 300
constexpr int panel_height = 790;      // a window 789 high or less is raised to it
constexpr int height_given_back = 265; // 790 - 265 = 525

void add_extension_panel(std::vector<Placement>& out, int W)
{
    out.push_back({40023, {W - 300, 10, 290, 410}});
    for (const FieldRow& r : field_rows) {
        out.push_back({r.label, {W - 280, r.y, 95, 20}});
        out.push_back({r.field, {W - 185, r.y, r.field == idc::auto_port ? 45 : 165, 18}});
    }
    out.push_back({40073, {W - 126, 110, 55, 18}});
    out.push_back({40072, {W - 61, 110, 45, 18}});
    out.push_back({40021, {W - 282, 392, 76, 22}});
    out.push_back({40067, {W - 191, 392, 76, 22}});
    out.push_back({40022, {W - 101, 392, 76, 22}});
    out.push_back({40024, {W - 300, 435, 290, 310}});
    for (int row = 0; row < 10; ++row) {
        const idc::QuickRow& q = idc::quick_rows[row];
        int y = 455 + 29 * row;
        out.push_back({q.left_edit, {W - 290, y, 94, 21}});
        out.push_back({q.left_button, {W - 192, y, 26, 21}});
        out.push_back({q.right_edit, {W - 142, y, 94, 21}});
        out.push_back({q.right_button, {W - 44, y, 26, 21}});
    }
}

int round_div(int num, int den)
{
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}
}  // namespace

Rect dialog_units_to_pixels(Rect du)
{
    return {round_div(du.x * 6, 4), round_div(du.y * 13, 8), round_div(du.w * 6, 4), round_div(du.h * 13, 8)};
}

std::vector<Placement> top_bar_placements()
{
    std::vector<Placement> out;
    for (const Placement& p : top_bar_du) out.push_back({p.id, dialog_units_to_pixels(p.rect)});
    return out;
}

std::vector<Placement> layout_placements(int H, int W, bool ext_shown, bool net_shown)
{
    std::vector<Placement> out;
    if (net_shown) out.assign(std::begin(network_panel), std::end(network_panel));
    if (ext_shown) add_extension_panel(out, W);
    int L = net_shown ? net_panel_right : 0;
    int M = W - L - (ext_shown ? ext_panel_width : 0);
    out.push_back({idc::status, {L + 2, H - 14, M - 2, 14}});
    out.push_back({idc::command_line, {L, H - 36, M, 22}});
    out.push_back({idc::log_view, {L, 108, M, H - 144}});
    return out;
}

std::vector<WindowSize> panel_switch_resizes(WindowSize outer, bool now_shown, bool other_shown)
{
    std::vector<WindowSize> out;
    int wanted = other_shown ? two_panel_width : one_panel_width;
    if (now_shown) {
        if (outer.w < wanted) {
            outer.w = wanted;
            out.push_back(outer);
        }
        if (outer.h < panel_height) {
            outer.h = panel_height;
            out.push_back(outer);
        }
    } else {
        if (outer.w >= wanted) {
            outer.w -= panel_width;
            out.push_back(outer);
        }
        if (outer.h >= panel_height && !other_shown) {
            outer.h -= height_given_back;
            out.push_back(outer);
        }
    }
    return out;
}
