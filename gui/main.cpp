#include <QApplication>
#include <string_view>

#include "gui/main_dialog.h"
#include "gui/run_app.h"
#include "app/conf_cli.h"
#include "app/flash_cli.h"

int main(int argc, char** argv)
{
    // "quellport flash …", "conf …" and "at …" run without a window (and without a display).
    if (argc > 1 && std::string_view(argv[1]) == "flash") return flash_main(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "conf") return conf_main(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "at") return at_main(argc - 1, argv + 1);
    QApplication app(argc, argv);
    MainDialog dialog;
    run_until_closed(app, dialog);
}
