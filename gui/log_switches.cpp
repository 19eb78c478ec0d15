/*
 * Walks one table of control ids and keys, restoring each button's state from the configuration
 * and then hooking its toggled signal to write later changes back.
 */
#include "gui/log_switches.h"

#include <QAbstractButton>

#include "conf/vt_conf.h"
#include "core/control_ids.h"
#include "gui/main_dialog.h"

namespace {

constexpr const char* conf_section = "VIEW";

struct RememberedSwitch {
    int id;
    const char* key;
};
constexpr RememberedSwitch remembered_switches[] = {
    {idc::save_log, "save_log"}, {idc::append_log, "append_log"}, {idc::colour_log, "colour_log"},
    {idc::hex_show, "hex_show"}, {idc::hex_send, "hex_send"},
};

}  // namespace

void remember_log_switches(MainDialog& dialog)
{
    for (const RememberedSwitch& s : remembered_switches) {
        auto* box = qobject_cast<QAbstractButton*>(dialog.control(s.id));
        // An id with no button behind it is skipped, neither restored nor saved.
        if (box == nullptr) continue;
        int value = 0;
        // Runs before the connect below, so restoring does not write the value back. Any nonzero
        // value checks the box: 2 does, 0 clears it.
        if (vt_conf_get_key_4int(key_file_name, conf_section, s.key, &value) == 0) box->setChecked(value != 0);
        const char* key = s.key;
        QObject::connect(box, &QAbstractButton::toggled, box,
                         [key](bool on) { vt_conf_set_key_4int(key_file_name, conf_section, key, on ? 1 : 0); });
    }
}
