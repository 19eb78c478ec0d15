// Window layout: the top bar in dialog units, everything else in pixels
// laid out for the client area, and the panel switches' window sizes.
#pragma once

#include <vector>

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

struct Placement {
    int id;  // 0 for the label without an ID
    Rect rect;
};

struct WindowSize {
    int w, h;
    bool operator==(const WindowSize&) const = default;
};

// The outer window is the client area plus this frame, whatever frame the
// window manager draws: every window size below is an outer size.
inline constexpr WindowSize frame_extra{15, 40};
inline constexpr WindowSize start_size{666, 525};

// Dialog units of the dialog font to pixels: x * 6 / 4, y * 13 / 8, rounded.
Rect dialog_units_to_pixels(Rect du);
// The top bar in pixels; it never moves.
std::vector<Placement> top_bar_placements();
// Where reset_size puts the controls of the shown panels and the main
// column for a client area of width x height. Sizes may be zero or negative
// for a small area; they are passed on unchanged.
std::vector<Placement> layout_placements(int height, int width, bool ext_shown, bool net_shown);
// The resizes a panel switch makes, in order, from outer size `outer`.
std::vector<WindowSize> panel_switch_resizes(WindowSize outer, bool now_shown, bool other_shown);
