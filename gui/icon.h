// The icons, drawn rather than loaded: the application's, a WiFi module's
// chip with its antenna waves, and those of the status panel's fields.
#pragma once

#include <QIcon>
#include <QImage>

// The icon image, size x size pixels, 32 bits per pixel.
QImage draw_app_icon(int size = 256);
// The icon of both dialogs.
QIcon app_icon();
// The switch of a key field: an open eye while the key is hidden (a click
// shows it), the eye struck through while it shows (a click hides it).
QIcon eye_icon(bool struck);
// The opener of a numeric field's list: a downward chevron, as on a
// drop-down list.
QIcon list_icon();
