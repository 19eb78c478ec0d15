#include <QApplication>
#include <string_view>

#include "gui/main_dialog.h"
#include "gui/run_app.h"
#include "gui/translation.h"
#include "app/flash_cli.h"

int main(int argc, char** argv)
{
    // "quellport flash …" runs without a window (and without a display).
    if (argc > 1 && std::string_view(argv[1]) == "flash") return flash_main(argc - 1, argv + 1);
    QApplication app(argc, argv);
    install_language(chosen_language(argc, argv));
    MainDialog dialog;
    run_until_closed(app, dialog);
}
