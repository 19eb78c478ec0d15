#include "terminal/port_list.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/control_ids.h"
#include "serial/port_lock.h"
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

namespace {
bool rts_ticked(Window& window)
{
    return window.check_state(idc::reset_rts) == BST_CHECKED;
}

// A port that another program holds: the status line names the holder.
void report_if_held(Window& window, int comnum)
{
    if (!port_is_busy(errno)) return;
    std::string holder = port_holder(com_device_path(comnum));
    std::string text = "串口已被其他程序占用";
    if (!holder.empty()) text += ": " + holder;
    window.set_text(idc::status, text);
}
}  // namespace

int open_terminal_sequence(Window& window, int comnum)
{
    int fd = open_terminal_sequence(comnum, rts_ticked(window));
    if (fd < 0) report_if_held(window, comnum);
    return fd;
}

int resume_terminal_sequence(Window& window, int fd, int comnum)
{
    int resumed = resume_terminal_sequence(fd, comnum, rts_ticked(window));
    if (resumed < 0 && fd < 0) report_if_held(window, comnum);
    return resumed;
}
