/*
 * Puts actions in the right end of line edits: a switch between dots and readable text for key
 * fields, and an arrow that opens a menu of numbers with their meanings. install_field_aids goes
 * through two tables of control ids and builds the aids, after which Qt signals drive them.
 * Actions and menus are children of their edit, and the finders at the end look them up there by
 * object name.
 */
#include "gui/field_aids.h"

#include <QActionGroup>
#include <QKeySequence>
#include <QShortcut>
#include <span>

#include "core/control_ids.h"
#include "gui/icon.h"
#include "gui/main_dialog.h"
#include "gui/translation.h"

namespace {
constexpr Text text_show_key{"显示密码", "Show password"};
constexpr Text text_hide_key{"隐藏密码", "Hide password"};
constexpr Text text_choose_value{"选择取值", "Choose a value"};

// One number a field takes and what it means there.
struct Choice {
    // Text, as it is compared with and written into the field as it stands: a field holding 00
    // does not match 0.
    const char* number;
    Text meaning;
};
constexpr Choice wifi_modes[] = {
    {"0", {"0-station模式", "0-station mode"}},
    {"2", {"2-softap模式", "2-softap mode"}},
    {"3", {"3-ap+station模式", "3-ap+station mode"}},
};
constexpr Choice reconnect_modes[] = {
    {"0", {"0-自动工作模式(自动重连)", "0-auto work mode (reconnects)"}},
    {"1", {"1-命令工作模式(不自动重连)", "1-command mode (no reconnect)"}},
};
constexpr Choice encryptions[] = {
    {"0", {"0-open(不加密)", "0-open (no encryption)"}},
    {"1", {"1-wep64", "1-wep64"}},
    {"2", {"2-wep128", "2-wep128"}},
    {"3", {"3-wpa/tkip", "3-wpa/tkip"}},
    {"4", {"4-wpa/aes", "4-wpa/aes"}},
    {"5", {"5-wpa2/tkip", "5-wpa2/tkip"}},
    {"6", {"6-wpa2/aes", "6-wpa2/aes"}},
};
struct ChoiceList {
    int edit;
    std::span<const Choice> choices;
};
const ChoiceList choice_lists[] = {
    {idc::wifi_mode, wifi_modes},
    {idc::reconnect_mode, reconnect_modes},
    {idc::ap_encryption, encryptions},
};
constexpr int key_edits[] = {idc::sta_password, idc::ap_password};

// The object names by which a field's aids are found again.
constexpr char eye_name[] = "show_key";
constexpr char opener_name[] = "open_choices";
constexpr char menu_name[] = "choices";

// The tip names what the next click does: a hidden key gets text_show_key. Just the display
// changes; text() returns the key in either mode.
void show_key(QLineEdit* edit, QAction* eye, bool shown_now)
{
    edit->setEchoMode(shown_now ? QLineEdit::Normal : QLineEdit::Password);
    const QString tip = shown(shown_now ? text_hide_key : text_show_key);
    eye->setIcon(eye_icon(shown_now));
    eye->setText(tip);
    eye->setToolTip(tip);
}

void add_eye(QLineEdit* edit)
{
    QAction* eye = edit->addAction(eye_icon(false), QLineEdit::TrailingPosition);
    eye->setObjectName(eye_name);
    eye->setCheckable(true);
    QObject::connect(eye, &QAction::toggled, edit, [edit, eye](bool on) { show_key(edit, eye, on); });
    // toggled is not emitted for the starting state, so the dots, icon and tip are set here once.
    show_key(edit, eye, false);
}

// The list opens below the field, the field's number ticked.
void open_list(QLineEdit* edit, QMenu* menu)
{
    // Ticked afresh at each opening, since the field may have been edited meanwhile; a text in no
    // entry, such as an empty one, leaves none ticked.
    for (QAction* a : menu->actions()) a->setChecked(a->data().toString() == edit->text());
    menu->popup(edit->mapToGlobal(edit->rect().bottomLeft()));
}

void add_choices(QLineEdit* edit, std::span<const Choice> choices)
{
    auto* menu = new QMenu(edit);
    menu->setObjectName(menu_name);
    auto* group = new QActionGroup(menu);
    for (const Choice& c : choices) {
        QAction* a = menu->addAction(shown(c.meaning));
        a->setCheckable(true);
        a->setData(QString::fromUtf8(c.number));
        group->addAction(a);
        // triggered, unlike toggled, is not emitted by setChecked, so the ticking in open_list
        // writes nothing into the field.
        QObject::connect(a, &QAction::triggered, edit, [edit, a] {
            edit->setText(a->data().toString());
            edit->setFocus(Qt::PopupFocusReason);
        });
    }
    QAction* opener = edit->addAction(list_icon(), QLineEdit::TrailingPosition);
    opener->setObjectName(opener_name);
    opener->setText(shown(text_choose_value));
    opener->setToolTip(shown(text_choose_value));
    QObject::connect(opener, &QAction::triggered, edit, [edit, menu] { open_list(edit, menu); });
    for (QKeySequence keys : {QKeySequence(Qt::ALT | Qt::Key_Down), QKeySequence(Qt::Key_F4)}) {
        // WidgetShortcut limits the keys to the edit with the focus, so several fields can share
        // them.
        auto* shortcut = new QShortcut(keys, edit, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, opener, &QAction::trigger);
    }
}
}  // namespace

// The casts check nothing, so each id in the tables must belong to a QLineEdit. A second call on
// the same dialog would add a second set of aids.
void install_field_aids(MainDialog& dialog)
{
    for (int id : key_edits) add_eye(static_cast<QLineEdit*>(dialog.control(id)));
    for (const ChoiceList& l : choice_lists) add_choices(static_cast<QLineEdit*>(dialog.control(l.edit)), l.choices);
}

QAction* key_eye(QLineEdit* edit)
{
    return edit->findChild<QAction*>(eye_name, Qt::FindDirectChildrenOnly);
}

QAction* list_opener(QLineEdit* edit)
{
    return edit->findChild<QAction*>(opener_name, Qt::FindDirectChildrenOnly);
}

QMenu* number_list(QLineEdit* edit)
{
    return edit->findChild<QMenu*>(menu_name, Qt::FindDirectChildrenOnly);
}
