/*
 * Blocks in Qt's event loop, then exits with 0 whatever exec returned.
 */
#include "gui/run_app.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "gui/main_dialog.h"

void run_until_closed(QApplication& app, MainDialog& dialog)
{
    dialog.show();
    app.exec();
    std::fflush(nullptr);
    std::quick_exit(0);
}
