// The status panel's text fields as the status texts name them, and the
// rule every written value keeps.
#include "atconf/module_conf.h"
#include "core/control_ids.h"

const char* field_label(int id)
{
    switch (id) {
    case idc::auto_address: return "自动工作地址";
    case idc::auto_timeout: return "自动工作超时";
    case idc::auto_port: return "自动工作端口";
    case idc::sta_ssid: return "Station's SSID";
    case idc::sta_password: return "Station's 密码";
    case idc::bssid: return "指定BSSID";
    case idc::ap_ssid: return "SoftAP's SSID";
    case idc::ap_password: return "SoftAP用户密码";
    default: return nullptr;
    }
}

bool holds_line_break(std::string_view value)
{
    return value.find_first_of("\r\n") != std::string_view::npos;
}
