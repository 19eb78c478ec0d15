#include <QApplication>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/flash_cli.h"
#include "app/working_folder.h"
#include "gui/main_dialog.h"
#include "gui/run_app.h"

int main(int argc, char** argv)
{
    // "quellport flash …" runs without a window (and without a display).
    if (argc > 1 && std::string_view(argv[1]) == "flash") return flash_main(argc - 1, argv + 1);
    // The desktop entry starts the program in the home folder; it works in
    // its own data folder instead (and in the home folder if that fails).
    if (argc > 1 && std::string_view(argv[1]) == "--from-desktop") {
        std::string error = enter_working_folder(desktop_working_folder(), shipped_conf_path());
        if (!error.empty()) std::fprintf(stderr, "quellport: %s\n", error.c_str());
    }
    QApplication app(argc, argv);
    MainDialog dialog;
    run_until_closed(app, dialog);
}
