/*
 * Paints each icon with QPainter when it is asked for. The application icon is drawn on a 256-unit
 * grid scaled to the wanted size and, as a QIcon, made once and shared. The field icons start from
 * a common transparent canvas and are painted anew on each call. The functions that use pixmaps
 * need a running QGuiApplication.
 */
#include "gui/icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QImage draw_app_icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in 256ths of the side: at size 64 the factor is 0.25, and the
    // tile's 240 units become 60 pixels.
    p.scale(size / 256.0, size / 256.0);

    // Rounded tile in the console's green.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(38, 120, 74));
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 40, 40);

    // Antenna waves above the chip.
    QPen wave(QColor(199, 237, 204), 12, Qt::SolidLine, Qt::RoundCap);
    p.setPen(wave);
    p.setBrush(Qt::NoBrush);
    const QPointF centre(128, 120);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: each arc runs
    // from 50 to 130 degrees, centred straight up.
    for (int r : {34, 58, 82}) p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 50 * 16, 80 * 16);

    // The chip with pins on its two long sides.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 235));
    for (int i = 0; i < 5; ++i) {
        const qreal x = 76 + i * 24;
        // The pins reach 4 units into the chip's body (128 + 16 = 144, body from 140), which is
        // painted after them and hides their inner ends.
        p.drawRoundedRect(QRectF(x, 128, 10, 16), 3, 3);
        p.drawRoundedRect(QRectF(x, 212, 10, 16), 3, 3);
    }
    p.setBrush(QColor(30, 30, 34));
    p.drawRoundedRect(QRectF(62, 140, 132, 76), 10, 10);
    p.setBrush(QColor(199, 237, 204));
    p.drawEllipse(QPointF(80, 158), 6, 6);

    // "W6" marking on the package.
    QFont f("DejaVu Sans");
    // A pixel size is in the painter's units and so shrinks with the scale: 40 becomes 10 pixels
    // at size 64.
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(235, 235, 235));
    p.drawText(QRectF(62, 140, 132, 76), Qt::AlignCenter, "W6");
    return image;
}

QIcon app_icon()
{
    static const QIcon icon(QPixmap::fromImage(draw_app_icon()));
    return icon;
}

namespace {
constexpr QColor field_ink(60, 60, 60);

// An empty 16 x 16 icon image, drawn at twice the size: sharp on a dense screen.
QPixmap field_icon_canvas()
{
    constexpr int size = 16;
    constexpr qreal scale = 2;
    QPixmap pixmap(static_cast<int>(size * scale), static_cast<int>(size * scale));
    // Makes the 32 x 32 pixels count as 16 x 16 for a painter, so it has to be set before one is
    // opened.
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// An eye in the text colour, struck through when asked.
QPixmap draw_eye(bool struck)
{
    QPixmap pixmap = field_icon_canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = field_ink;
    p.setPen(QPen(ink, 1.4));
    p.setBrush(Qt::NoBrush);
    QPainterPath lids;
    lids.moveTo(1.5, 8);
    // A quadratic curve gets only halfway to its control point: the lids peak at y 4.5 and 11.5,
    // not 1 and 15.
    lids.quadTo(8, 1, 14.5, 8);
    lids.quadTo(8, 15, 1.5, 8);
    p.drawPath(lids);
    p.setBrush(ink);
    p.drawEllipse(QPointF(8, 8), 2.4, 2.4);
    if (struck) {
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
    }
    return pixmap;
}
}  // namespace

QIcon eye_icon(bool struck)
{
    return QIcon(draw_eye(struck));
}

QIcon list_icon()
{
    QPixmap pixmap = field_icon_canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(field_ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(4, 6.5), QPointF(8, 10.5), QPointF(12, 6.5)}));
    return QIcon(pixmap);
}
