#include "terminal/port_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "conf/vt_conf.h"
#include "core/control_ids.h"
#include "serial/port_diagnosis.h"
#include "serial/port_names.h"
#include "serial/terminal_port.h"
#include "terminal/terminal_texts.h"

namespace {
constexpr const char* port_section = "PORT";
constexpr const char* last_port_key = "last";
// COM numbers from here on are USB adapters (ttyUSB, then ttyACM).
constexpr int first_usb_comnum = 101;

std::string last_port()
{
    char value[256] = {};
    return vt_conf_get_key_4str(key_file_name, port_section, last_port_key, value) == 0 ? value : "";
}

// The entry to preselect among the listed names, empty for entry 0.
std::string preferred_entry(const std::vector<SerialDevice>& devices)
{
    std::vector<std::string> usb;
    const std::string last = last_port();
    for (const SerialDevice& d : devices) {
        const std::string name = com_name(d.comnum);
        // The remembered port wins at once, even over adapters gathered before it; a remembered
        // name that is not listed falls through to the least USB name.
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
// The caller shows its message box; the status line, in the window's
// language, and standard error, in English, say why.
void report_open_failure(Window& window, int comnum)
{
    const Message why = diagnosis_text(diagnose_com_port(comnum, errno));
    window.set_text(idc::status, why);
    std::fprintf(stderr, "quellport: %s: %s\n", com_name(comnum).c_str(), render(why, Language::en).c_str());
}
}  // namespace

int open_terminal_sequence(Window& window, int comnum, bool clear_dtr_rts, int rate)
{
    int fd = open_terminal_sequence(comnum, clear_dtr_rts, rate);
    if (fd >= 0) vt_conf_set_key_4str(key_file_name, port_section, last_port_key, com_name(comnum).c_str());
    else report_open_failure(window, comnum);
    return fd;
}

bool resume_after_download(Window& window, ConsoleSession& session, int handed)
{
    const int com = session.comnum;
    int fd = resume_terminal_sequence(handed, com, session.settings.clear_dtr_rts, session.com_bdrate);
    if (fd < 0) {
        if (handed < 0) report_open_failure(window, com);
        window.message_box(box_open_failed);
        return false;
    }
    session.share->link.fd.store(fd);
    return true;
}
