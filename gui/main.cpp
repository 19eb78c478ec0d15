#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/conf_cli.h"
#include "app/flash_cli.h"
#include "app/image_cli.h"
#include "app/language.h"
#include "app/working_folder.h"
#include "gui/control_behaviours.h"
#include "gui/main_dialog.h"
#include "gui/run_app.h"
#include "gui/translation.h"
#include "gui/update_notice.h"

namespace {
// The commands that run without a window (and without a display): each gets
// argv from its own name on and returns the process's exit status.
struct SubCommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};
constexpr SubCommand sub_commands[] = {
    {"flash", flash_main, "download a firmware image into a module (quellport flash --help)"},
    {"conf", conf_main, "read or write a module's WiFi settings (quellport conf --help)"},
    {"at", at_main, "send AT commands to a module and print the replies (quellport at --help)"},
    {"image", image_main, "tell what a firmware file is and check it (quellport image --help)"},
};

constexpr int exit_usage = 2;

void print_usage(std::FILE* out)
{
    std::fputs("Usage: quellport [--help | --version]\n"
               "       quellport [--from-desktop] [--lang zh|en]\n"
               "       quellport COMMAND [OPTIONS]\n"
               "Without a command quellport opens its window: a serial console and firmware\n"
               "download for W600/W800 WiFi modules. It works in the current folder\n"
               "(quellport.conf, logs/) when that holds a quellport.conf, else in\n"
               "$XDG_DATA_HOME/quellport as a desktop start does.\n"
               "\n"
               "Commands, which need no display:\n",
               out);
    for (const SubCommand& c : sub_commands) std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
    std::fputs("\n"
               "Options:\n"
               "  --from-desktop  work in $XDG_DATA_HOME/quellport (~/.local/share/quellport),\n"
               "                  made and seeded with the installed quellport.conf at the\n"
               "                  first start; the desktop entry starts the window so\n"
               "  --lang zh|en    the window's language, Chinese (the default) or English\n"
               "                  (also --lang=en);\n"
               "                  also the key lang of section UI in quellport.conf\n"
               "  --help          this text\n"
               "  --version       the program's version (also after a command)\n",
               out);
}

int print_version()
{
    std::printf("quellport %s\n", QUELLPORT_VERSION);
    return 0;
}

bool is(const char* arg, const char* name)
{
    return std::strcmp(arg, name) == 0;
}

int wrong_usage(const char* what, const char* arg)
{
    std::fprintf(stderr, "quellport: %s: %s\n", what, arg);
    print_usage(stderr);
    return exit_usage;
}

// "--version" among a command's options, before a "--" that ends them.
bool asks_for_version(int argc, char** argv)
{
    for (int i = 1; i < argc && !is(argv[i], "--"); ++i)
        if (is(argv[i], "--version")) return true;
    return false;
}

// How many arguments a window option at argv[i] takes up (itself and its
// value), 0 when argv[i] is none; -1 for a --lang whose value is refused.
int window_option_length(int argc, char** argv, int i)
{
    if (is(argv[i], "--from-desktop")) return 1;
    const LanguageOption lang = language_option_at(argc, argv, i);
    if (lang.length == 0) return 0;
    return parse_language(lang.value) ? lang.length : -1;
}

// The exit status of a command line that opens no window, none when the
// window is wanted. Runs before any Qt object exists, so that none of this
// needs a display.
std::optional<int> run_without_window(int argc, char** argv)
{
    int first_index = 1;
    while (first_index < argc) {
        const int n = window_option_length(argc, argv, first_index);
        if (n < 0) {
            std::fprintf(stderr, "quellport: %s\n", language_refusal(language_option_at(argc, argv, first_index)).c_str());
            return exit_usage;
        }
        if (n == 0) break;
        first_index += n;
    }
    if (first_index == argc) return std::nullopt;
    const char* first = argv[first_index];
    if (first_index > 1) return wrong_usage("not an option of the window", first);
    // The helper mode of the update (docs/update.md), started by the program itself.
    if (replace_helper_flag == first) return replace_helper_main(argc - 1, argv + 1, show_update_notice);
    for (const SubCommand& c : sub_commands) {
        if (!is(first, c.name)) continue;
        if (asks_for_version(argc - 1, argv + 1)) return print_version();
        return c.run(argc - 1, argv + 1);
    }
    const bool help = is(first, "--help") || is(first, "-h");
    if (help || is(first, "--version")) {
        if (argc > 2) return wrong_usage("unexpected argument", argv[2]);
        if (!help) return print_version();
        print_usage(stdout);
        return 0;
    }
    return wrong_usage(first[0] == '-' ? "unknown option" : "unknown command", first);
}
}  // namespace

int main(int argc, char** argv)
{
    if (std::optional<int> status = run_without_window(argc, argv)) return *status;
    // The desktop starts programs in the home folder, where quellport.conf and
    // logs/ do not belong; such a start, and a shell start in a folder without
    // a quellport.conf, works in its own data folder (and where it stands if
    // that cannot be made).
    const bool from_desktop =
        std::find_if(argv + 1, argv + argc, [](const char* a) { return is(a, "--from-desktop"); }) != argv + argc;
    if (uses_desktop_working_folder(from_desktop)) {
        const std::string folder = desktop_working_folder();
        if (!from_desktop)
            std::fprintf(stderr, "quellport: no quellport.conf in this folder: working in %s\n", folder.c_str());
        std::string error = enter_working_folder(folder, shipped_conf_path());
        if (!error.empty()) std::fprintf(stderr, "quellport: %s\n", error.c_str());
    }
    QApplication app(argc, argv);
    install_language(chosen_language(argc, argv));
    MainDialog dialog;
    // The command line's history lives beside quellport.conf.
    dialog.behaviours().keep_command_history(command_history_file);
    run_until_closed(app, dialog);
}
