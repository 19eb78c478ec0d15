/*
 * Lowers the pixel size step by step until the measured line fits, ending at 1 whatever its
 * height.
 */
#include "gui/fonts.h"

#include <QFontMetrics>
#include <algorithm>

QFont fit_line_height(QFont font, int line_pixels)
{
    int pixels = font.pixelSize() > 0 ? std::min(font.pixelSize(), line_pixels) : line_pixels;
    for (; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= line_pixels) return font;
    }
    font.setPixelSize(1);
    return font;
}
