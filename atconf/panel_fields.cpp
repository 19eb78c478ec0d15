// The status panel's text fields as the status texts name them, and the
// rule every written value keeps.
#include "atconf/module_conf.h"
#include "core/control_ids.h"

namespace {
// The labels are namespace constants because callers keep only a pointer to them, in
// ChainResult::field.
constexpr Text auto_address{"自动工作地址", "Auto address"};
constexpr Text auto_timeout{"自动工作超时", "Auto timeout"};
constexpr Text auto_port{"自动工作端口", "Auto port"};
constexpr Text sta_ssid{"Station's SSID", "STA SSID"};
constexpr Text sta_password{"Station's 密码", "STA key"};
constexpr Text bssid{"指定BSSID", "BSSID"};
constexpr Text ap_ssid{"SoftAP's SSID", "AP SSID"};
constexpr Text ap_password{"SoftAP用户密码", "AP key"};
}  // namespace

// Each field that Plan records as a command's source needs a case here: plan_module_write reads a
// null label as no line break and no overlong command.
const Text* field_label(int id)
{
    switch (id) {
    case idc::auto_address: return &auto_address;
    case idc::auto_timeout: return &auto_timeout;
    case idc::auto_port: return &auto_port;
    case idc::sta_ssid: return &sta_ssid;
    case idc::sta_password: return &sta_password;
    case idc::bssid: return &bssid;
    case idc::ap_ssid: return &ap_ssid;
    case idc::ap_password: return &ap_password;
    default: return nullptr;
    }
}

bool holds_line_break(std::string_view value)
{
    // A CR or an LF alone is enough; an empty value holds none.
    return value.find_first_of("\r\n") != std::string_view::npos;
}
