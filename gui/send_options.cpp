/*
 * Reads three send settings from the configuration into the dialog's ConsoleFront, then takes over
 * the context menu of the command line. The menu is built anew at each request, so its check marks
 * follow the current fields. A choice writes the field first and then the key it was loaded from.
 * The handlers hold references into ConsoleFront, which must therefore outlive the command line.
 */
#include "gui/send_options.h"

#include <QActionGroup>
#include <QMenu>
#include <QPlainTextEdit>
#include <memory>
#include <optional>

#include "conf/vt_conf.h"
#include "core/control_ids.h"
#include "core/text.h"
#include "gui/main_dialog.h"
#include "gui/translation.h"
#include "terminal/line_end.h"

namespace {

constexpr const char* conf_section = "SEND";
constexpr Text text_echo{"本地回显", "Local echo"};
constexpr Text text_command_end{"命令行尾", "Line end of the command line"};
constexpr Text text_quick_end{"快捷命令行尾", "Line end of the quick commands"};
constexpr Text text_no_end{"无", "None"};

struct EndName {
    LineEnd end;
    Text name;
};
constexpr EndName end_names[] = {
    {LineEnd::cr, {"CR (\\r)", "CR (\\r)"}},
    {LineEnd::lf, {"LF (\\n)", "LF (\\n)"}},
    {LineEnd::crlf, {"CR LF (\\r\\n)", "CR LF (\\r\\n)"}},
    {LineEnd::none, text_no_end},
};

// Leaves end at its default when the key can't be read or line_end_of has no line end for the
// number.
void load_end(const char* key, LineEnd& end)
{
    int stored = 0;
    if (vt_conf_get_key_4int(key_file_name, conf_section, key, &stored) != 0) return;
    if (std::optional<LineEnd> e = line_end_of(stored)) end = *e;
}

// A submenu that chooses one line end, kept under key.
void add_end_menu(QMenu& menu, const Text& title, LineEnd& end, const char* key)
{
    QMenu* ends = menu.addMenu(shown(title));
    // The group is exclusive by default, so checking one line end unchecks the others.
    auto* choice = new QActionGroup(ends);
    for (const EndName& e : end_names) {
        QAction* a = ends->addAction(shown(e.name));
        a->setCheckable(true);
        a->setChecked(end == e.end);
        choice->addAction(a);
        // triggered, unlike toggled, doesn't fire on setChecked, so only the user's choice is
        // stored.
        QObject::connect(a, &QAction::triggered, ends, [&end, chosen = e.end, key] {
            end = chosen;
            vt_conf_set_key_4int(key_file_name, conf_section, key, static_cast<int>(chosen));
        });
    }
}

}  // namespace

void add_send_options(MainDialog& dialog)
{
    ConsoleFront& front = dialog.console().front;
    load_end("line_end", front.command_end);
    load_end("quick_line_end", front.quick_end);
    int echo = 0;
    if (vt_conf_get_key_4int(key_file_name, conf_section, "echo", &echo) == 0) front.echo = echo != 0;

    auto* line = static_cast<QPlainTextEdit*>(dialog.control(idc::command_line));
    line->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(line, &QWidget::customContextMenuRequested, line, [line, &front](const QPoint& at) {
        // The caller owns the standard menu; the submenus and actions added below go with it.
        std::unique_ptr<QMenu> menu(line->createStandardContextMenu(at));
        menu->addSeparator();
        QAction* echo_action = menu->addAction(shown(text_echo));
        echo_action->setCheckable(true);
        // Set before toggled is connected, or opening the menu with echo on would write the key
        // again.
        echo_action->setChecked(front.echo);
        QObject::connect(echo_action, &QAction::toggled, menu.get(), [&front](bool on) {
            front.echo = on;
            vt_conf_set_key_4int(key_file_name, conf_section, "echo", on ? 1 : 0);
        });
        add_end_menu(*menu, text_command_end, front.command_end, "line_end");
        add_end_menu(*menu, text_quick_end, front.quick_end, "quick_line_end");
        // exec returns only once the menu has closed; popup would return at once and the menu
        // would be destroyed while showing.
        menu->exec(line->mapToGlobal(at));
    });
}
