#include "terminal/port_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "conf/vt_conf.h"
#include "core/control_ids.h"
#include "serial/port_lock.h"
#include "serial/port_names.h"
#include "serial/terminal_port.h"

namespace {
constexpr const char* key_file = "quellport.conf";
constexpr const char* port_section = "PORT";
constexpr const char* last_port_key = "last";
// COM numbers from here on are USB adapters (ttyUSB, then ttyACM).
constexpr int first_usb_comnum = 101;

std::string com_name(int comnum)
{
    char com2cb[16];
    std::snprintf(com2cb, sizeof com2cb, "COM%d", comnum);
    return com2cb;
}

std::string last_port()
{
    char value[256] = {};
    return vt_conf_get_key_4str(key_file, port_section, last_port_key, value) == 0 ? value : "";
}

// The entry to preselect among the listed names, empty for entry 0.
std::string preferred_entry(const std::vector<SerialDevice>& devices)
{
    std::vector<std::string> usb;
    const std::string last = last_port();
    for (const SerialDevice& d : devices) {
        const std::string name = com_name(d.comnum);
        if (!last.empty() && name == last) return last;
        if (d.comnum >= first_usb_comnum) usb.push_back(name);
    }
    // The list is sorted by text: the first adapter shown is the least name.
    return usb.empty() ? "" : *std::min_element(usb.begin(), usb.end());
}
}  // namespace

void fill_comlist(Window& window)
{
    auto devices = list_serial_devices();
    if (!devices) return;
    window.port_list_reset(idc::port_list);
    for (const SerialDevice& d : *devices)
        window.port_list_add(idc::port_list, com_name(d.comnum), describe_device(d.path));
    const std::string preferred = preferred_entry(*devices);
    if (preferred.empty() || !window.port_list_select_entry(idc::port_list, preferred))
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
    if (fd >= 0) vt_conf_set_key_4str(key_file, port_section, last_port_key, com_name(comnum).c_str());
    else report_if_held(window, comnum);
    return fd;
}

int resume_terminal_sequence(Window& window, int fd, int comnum)
{
    int resumed = resume_terminal_sequence(fd, comnum, rts_ticked(window));
    if (resumed < 0 && fd < 0) report_if_held(window, comnum);
    return resumed;
}
