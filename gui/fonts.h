// Fonts sized by the height of their line. A font given as "18 pixels high"
// has lines 18 pixels high, ascent and descent together, as the template's
// font heights mean; Qt's pixel size is the em square, whose line is some
// 15 % taller and would lose the descenders and underscores of a field
// sized for the line.
#pragma once

#include <QFont>

// The font at the largest pixel size, not above its own (or line_pixels when
// it has none), whose line is at most line_pixels high.
QFont fit_line_height(QFont font, int line_pixels);
