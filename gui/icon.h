// The application icon, drawn rather than loaded: a WiFi module's chip
// with its antenna waves.
#pragma once

#include <QIcon>
#include <QImage>

// The icon image, size x size pixels, 32 bits per pixel.
QImage draw_app_icon(int size = 256);
// The icon of both dialogs.
QIcon app_icon();
