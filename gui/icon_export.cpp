// Writes the application icon as a PNG file for the desktop's icon theme:
// quellport-icon SIZE FILE. Run at build time on the offscreen platform.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "gui/icon.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quellport-icon SIZE FILE\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "quellport-icon: size %s is not between 16 and 1024\n", argv[1]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    if (!draw_app_icon(size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "quellport-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
