#include <QApplication>
#include <string_view>

#include "gui/main_dialog.h"
#include "gui/run_app.h"
#include "app/flash_cli.h"
#include "gui/update_notice.h"

int main(int argc, char** argv)
{
    // "quellport flash …" runs without a window (and without a display).
    if (argc > 1 && std::string_view(argv[1]) == "flash") return flash_main(argc - 1, argv + 1);
    // The helper mode of the update (docs/update.md), started by the program itself.
    if (argc > 1 && std::string_view(argv[1]) == replace_helper_flag)
        return replace_helper_main(argc - 1, argv + 1, show_update_notice);
    QApplication app(argc, argv);
    MainDialog dialog;
    run_until_closed(app, dialog);
}
