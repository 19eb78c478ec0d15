// Window sizes of the panel switches and the main column's geometry.
#include <QPlainTextEdit>

#include <QScreen>
#include <algorithm>

#include "core/control_ids.h"
#include "core/control_table.h"
#include "gui_fixture.h"

namespace {
using LayoutTest = GuiTest;

// Returns the first placement with this id. A missing id is recorded as a failure and gives an
// all-zero Rect, so the caller's comparison still runs.
Rect placed(const std::vector<Placement>& ps, int id)
{
    for (const Placement& p : ps)
        if (p.id == id) return p.rect;
    ADD_FAILURE() << "not placed: " << id;
    return {};
}

// Position within the parent and size without a frame, turned into a Rect so that it compares with
// the tables below. The control must exist; the pointer isn't checked.
Rect geometry(MainDialog& d, int id)
{
    const QRect g = d.control(id)->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
}

// Walks the whole id range of both panels: an id that in_extension_panel doesn't claim is taken to
// belong to the network panel. isVisible() is true only if the window itself is shown too.
void expect_panel_visible(MainDialog& d, bool ext, bool net)
{
    for (int id = 40021; id <= 40126; ++id) {
        if (id == idc::net_panel) continue;  // a top-bar button
        const bool want = in_extension_panel(id) ? ext : net;
        EXPECT_EQ(d.control(id)->isVisible(), want) << id;
    }
}

TEST_F(LayoutTest, PanelSwitchSequenceFromStartSize)
{
    struct Step {
        int button;
        WindowSize after;
        bool ext, net;
    };
    // The steps build on each other in one window. Each panel is worth 300 in width; the 265 in
    // height (525 to 790) come with the first panel and go with the last.
    const Step steps[] = {
        {idc::ext_panel, {966, 790}, true, false},
        {idc::net_panel, {1266, 790}, true, true},
        {idc::ext_panel, {966, 790}, false, true},  // the network panel still needs the height
        {idc::net_panel, {666, 525}, false, false},
    };
    for (const Step& s : steps) {
        dialog.command(s.button);
        EXPECT_EQ(outer(), s.after) << s.button;
        EXPECT_EQ(dialog.extension_shown(), s.ext);
        EXPECT_EQ(dialog.network_shown(), s.net);
        expect_panel_visible(dialog, s.ext, s.net);
    }
}

TEST_F(LayoutTest, AGrowingWindowStaysOnItsScreen)
{
    const QRect room = dialog.screen()->availableGeometry();
    struct Case {
        const char* what;
        QPoint placed;  // the frame's top-left corner before the panel shows
    };
    const Case cases[] = {
        {"placed low", {room.left() + 10, room.bottom() - 200}},
        {"placed far right", {room.right() - 100, room.top() + 5}},
        {"placed at the corner", room.topLeft()},
    };
    for (const Case& c : cases) {
        dialog.move(c.placed);
        // A window system may carry out a move later, so the test waits until the frame is really
        // there before the panel makes it grow.
        ASSERT_TRUE(spin_until([&] { return dialog.frameGeometry().topLeft() == c.placed; })) << c.what;
        dialog.command(idc::ext_panel);
        const QRect frame = dialog.frameGeometry();
        // Where the grown window fits, it is whole on the screen; where it
        // does not, its top-left corner is.
        EXPECT_EQ(frame.top(), std::max(room.top(), std::min(c.placed.y(), room.bottom() + 1 - frame.height()))) << c.what;
        // QRect::right() is left + width - 1, hence the + 1. On a screen from 0 to 1919, a frame
        // 966 wide placed at 1819 must move to 1920 - 966 = 954. The outer max lets the left edge
        // win when the window is wider than the screen.
        EXPECT_EQ(frame.left(), std::max(room.left(), std::min(c.placed.x(), room.right() + 1 - frame.width()))) << c.what;
        EXPECT_TRUE(room.contains(frame.topLeft())) << c.what;
        // Hides the panel again, so that the next case also starts from a window without panels.
        dialog.command(idc::ext_panel);
    }
}

TEST_F(LayoutTest, UserSizedWindowsAroundPanelSwitches)
{
    struct Case {
        const char* what;
        WindowSize before;
        std::vector<int> presses;
        WindowSize after;
    };
    // Hiding takes 300 off the width only if at least 966 is there: 1400 becomes 1100, while 900
    // stays. The height loses 265 in the same way, from 790 to 525 or from 1000 to 735.
    const Case cases[] = {
        {"wide window keeps its width when a panel shows", {1400, 600}, {idc::ext_panel}, {1400, 790}},
        {"and loses 300 when it hides", {1400, 600}, {idc::ext_panel, idc::ext_panel}, {1100, 525}},
        {"900 wide with one panel keeps its width when it hides", {900, 790}, {}, {900, 525}},
        {"1000 high keeps its height when a panel shows", {700, 1000}, {idc::net_panel}, {966, 1000}},
        {"hiding the last panel gives 265 back", {700, 1000}, {idc::net_panel, idc::net_panel}, {666, 735}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with both panels hidden, on a window of its own.
        MainDialog d{StartOptions{record_update_check}};
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        if (c.presses.empty()) {  // one panel shown on a window then made 900 wide
            d.command(idc::ext_panel);
            // The table holds outer sizes but resize() takes the client size, so the frame's share
            // is taken off here and added back for the comparison.
            d.resize(c.before.w - frame_extra.w, c.before.h - frame_extra.h);
            d.command(idc::ext_panel);
        } else {
            d.resize(c.before.w - frame_extra.w, c.before.h - frame_extra.h);
            for (int b : c.presses) d.command(b);
        }
        EXPECT_EQ((WindowSize{d.width() + frame_extra.w, d.height() + frame_extra.h}), c.after);
    }
}

// The rule as a plain function, with no dialog. It returns the resizes in order, width before
// height, and leaves out those that change nothing. Growing goes up to 966, or 1266 with both
// panels; shrinking starts at exactly these sizes, so 965 x 789 gives an empty list.
TEST(PanelSwitchResizes, EachStepOfTheRule)
{
    struct Case {
        WindowSize outer;
        bool shown, other;
        std::vector<WindowSize> resizes;
    };
    const Case cases[] = {
        {{666, 525}, true, false, {{966, 525}, {966, 790}}},
        {{966, 790}, true, true, {{1266, 790}}},
        {{1400, 800}, true, false, {}},
        {{700, 789}, true, false, {{966, 789}, {966, 790}}},
        {{1266, 790}, false, true, {{966, 790}}},  // height stays for the other panel
        {{966, 790}, false, false, {{666, 790}, {666, 525}}},
        {{965, 789}, false, false, {}},
        {{1265, 1000}, false, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panel_switch_resizes(c.outer, c.shown, c.other), c.resizes) << c.outer.w << "x" << c.outer.h;
}

TEST_F(LayoutTest, MainColumnForTheFourPanelStates)
{
    struct Case {
        std::vector<int> presses;
        Rect log, command, status;
    };
    // Log, command line and status are stacked without gaps: 108 + 341 = 449, + 22 = 471, + 14 =
    // 485, the client height. The network panel takes 320 on the left and the extension panel 310
    // on the right, so with both open 1251 - 630 = 621 is left.
    const Case cases[] = {
        {{}, {0, 108, 651, 341}, {0, 449, 651, 22}, {2, 471, 649, 14}},
        {{idc::ext_panel}, {0, 108, 641, 606}, {0, 714, 641, 22}, {2, 736, 639, 14}},
        {{idc::net_panel}, {320, 108, 631, 606}, {320, 714, 631, 22}, {322, 736, 629, 14}},
        {{idc::ext_panel, idc::net_panel}, {320, 108, 621, 606}, {320, 714, 621, 22}, {322, 736, 619, 14}},
    };
    for (const Case& c : cases) {
        MainDialog d{StartOptions{record_update_check}};
        d.show();
        for (int b : c.presses) d.command(b);
        EXPECT_EQ(geometry(d, idc::log_view), c.log);
        EXPECT_EQ(geometry(d, idc::command_line), c.command);
        EXPECT_EQ(geometry(d, idc::status), c.status);
    }
}

TEST_F(LayoutTest, ExtensionPanelMeasuredFromTheRightEdge)
{
    dialog.command(idc::ext_panel);  // client 951 wide
    // The group's left edge is the client width less 300: 951 gives 651, and 1085 further down
    // gives 785. Its top and size don't change.
    EXPECT_EQ(geometry(dialog, idc::group_status), (Rect{651, 10, 290, 410}));
    EXPECT_EQ(geometry(dialog, idc::auto_port), (Rect{766, 110, 45, 18}));
    EXPECT_EQ(geometry(dialog, idc::sta_ssid), (Rect{766, 218, 165, 18}));
    EXPECT_EQ(geometry(dialog, 40029), (Rect{671, 218, 95, 20}));
    EXPECT_EQ(geometry(dialog, 40081), (Rect{661, 716, 94, 21}));
    EXPECT_EQ(geometry(dialog, 40092), (Rect{907, 716, 26, 21}));
    dialog.resize(1085, 750);  // the panel follows the right edge
    EXPECT_EQ(geometry(dialog, idc::group_status), (Rect{785, 10, 290, 410}));
}

TEST_F(LayoutTest, HiddenPanelKeepsItsLastPositions)
{
    dialog.command(idc::ext_panel);
    const Rect before = geometry(dialog, idc::group_status);
    dialog.command(idc::ext_panel);
    // A resize while the panel is hidden must leave its controls where they were, although the
    // width they are measured from has changed.
    dialog.resize(800, 600);
    EXPECT_EQ(geometry(dialog, idc::group_status), before);
}

TEST(LayoutPlacements, SmallAreasPassNegativeSizesOn)
{
    // The height comes first, then the width. The log gets 600 - 320 - 310 = -30 by 100 - 108 - 36
    // = -44; the results are passed on as they are, not raised to zero.
    const auto both = layout_placements(100, 600, true, true);
    EXPECT_EQ(placed(both, idc::log_view), (Rect{320, 108, -30, -44}));
    EXPECT_EQ(placed(both, idc::status), (Rect{322, 86, -32, 14}));
    const auto none = layout_placements(485, 651, false, false);
    EXPECT_EQ(placed(none, idc::command_line), (Rect{0, 449, 651, 22}));
}

TEST(LayoutPlacements, NetworkPanelIsFixed)
{
    // Two quite different areas must give the same rectangles, since this panel is measured from
    // the top left corner alone.
    const auto a = layout_placements(700, 1300, false, true);
    const auto b = layout_placements(300, 900, false, true);
    for (int id : {40097, 40103, 40115, 40120})
        EXPECT_EQ(placed(a, id), placed(b, id)) << id;
    EXPECT_EQ(placed(a, 40097), (Rect{10, 108, 300, 635}));
    EXPECT_EQ(placed(a, 40120), (Rect{15, 724, 280, 16}));
}
}  // namespace
