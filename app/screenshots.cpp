// Saves a picture of the main dialog in each of its four panel states
// (docs/*.png): quellport-screenshots OUTPUT_DIR.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "app/control_ids.h"
#include "app/main_dialog.h"

namespace {
void settle()
{
    // One pass may queue further events, such as a repaint after a layout change, so several are
    // run before the picture is taken.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

void save(MainDialog& dialog, const QDir& dir, const char* name)
{
    settle();
    const QString path = dir.filePath(QString::fromUtf8(name) + ".png");
    // A failed write is only reported: the remaining pictures are still tried and the exit status
    // stays 0.
    if (!dialog.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QDir dir(argc > 1 ? argv[1] : ".");
    MainDialog dialog;
    dialog.show();
    dialog.append(idc::log_view, "[I] wifi init ok\r\nAT+WPRT?\r\n+OK=0\r\n");
    dialog.append(idc::log_view, "[E] connect ap failed, error -2\r\n", rgb(255, 0, 0));
    dialog.append(idc::log_view, "[W] retry in 3 s\r\n", rgb(0, 0, 255));
    save(dialog, dir, "window");
    dialog.command(idc::ext_panel);
    save(dialog, dir, "window-extension");
    dialog.command(idc::net_panel);
    save(dialog, dir, "window-both");
    // The same command a second time switches the extension panel off again, which leaves the
    // network panel alone. The order of these commands therefore decides what each picture shows.
    dialog.command(idc::ext_panel);
    save(dialog, dir, "window-network");
    // quick_exit runs no destructors for the dialog and the application and need not flush stdio,
    // so the streams are flushed first.
    std::fflush(nullptr);
    std::quick_exit(0);
}
