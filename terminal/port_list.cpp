#include "terminal/port_list.h"

#include <cstdio>

#include "core/control_ids.h"
#include "serial/port_names.h"
#include "serial/terminal_port.h"

void fill_comlist(Window& window)
{
    auto devices = list_serial_devices();
    if (!devices) return;
    window.port_list_reset(idc::port_list);
    char com2cb[16];
    for (const SerialDevice& d : *devices) {
        std::snprintf(com2cb, sizeof com2cb, "COM%d", d.comnum);
        window.port_list_add(idc::port_list, com2cb, describe_device(d.path));
    }
    window.port_list_select_first(idc::port_list);
}

int open_terminal_sequence(Window& window, int comnum)
{
    return open_terminal_sequence(comnum, window.check_state(idc::reset_rts) == BST_CHECKED);
}
