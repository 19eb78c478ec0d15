// Saves a picture of the main dialog in each of its four panel states
// (docs/*.png): quellport-screenshots OUTPUT_DIR [--open] [--lang en]. With --open the
// first port of the list is opened (scripts/screenshots puts the module
// simulator there) and the pictures show its console.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/control_ids.h"
#include "gui/main_dialog.h"
#include "gui/translation.h"

namespace {
// Long enough for the log view's held repaint and the layout to be done.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void save(MainDialog& dialog, const QDir& dir, const char* name)
{
    settle();
    const QString path = dir.filePath(QString::fromUtf8(name) + ".png");
    if (!dialog.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    install_language(chosen_language(argc, argv));
    const QDir dir(argc > 1 ? argv[1] : ".");
    const bool open_port = argc > 2 && std::string_view(argv[2]) == "--open";
    MainDialog dialog;
    dialog.show();
    if (open_port) {
        dialog.set_check(idc::colour_log, 1);
        dialog.command(idc::open_port);
        QElapsedTimer clock;
        clock.start();
        while (dialog.text_length(idc::log_view) < 900 && clock.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    dialog.set_text(idc::command_line, "AT+WSCAN");
    save(dialog, dir, "window");
    dialog.command(idc::ext_panel);
    save(dialog, dir, "window-extension");
    dialog.command(idc::net_panel);
    save(dialog, dir, "window-both");
    dialog.command(idc::ext_panel);
    save(dialog, dir, "window-network");
    std::fflush(nullptr);
    std::quick_exit(0);
}
