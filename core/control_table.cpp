#include "core/control_table.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {
using K = ControlKind;

// The caption of a quick command row's button, the same in both languages.
constexpr Text arrow{"<=", "<="};

constexpr ControlRow controls[] = {
    // Group boxes first: they are frames behind the controls they hold.
    {40023, K::group_box, {"状态信息", "Status"}},
    {40024, K::group_box, {"常用指令", "Quick commands"}},
    {40097, K::group_box, {"TCP/IP网络调试助手", "TCP/IP network test"}},
    {40113, K::group_box, {"接收区", "Receive"}},
    {40111, K::group_box, {"发送区", "Send"}},

    // Top bar
    {0, K::label, {"选择串口：", "Port:"}},
    {40000, K::drop_down, {}},
    {40001, K::push_button, {"打开串口", "Open"}},
    {40002, K::push_button, {"关闭串口", "Close"}},
    {40003, K::flat_button, {"选择固件", "Firmware"}},
    {40004, K::push_button, {"启动升级", "Download"}},
    {40005, K::push_button, {"停止升级", "Stop"}},
    {40006, K::check_box, {"保存日志", "Save log"}},
    {40007, K::check_box, {"追加模式", "Append"}},
    {40016, K::check_box, {"彩色日志", "Colour"}},
    {40018, K::check_box, {"16进制显示", "Hex view"}},
    {40017, K::check_box, {"16进制发送", "Hex send"}},
    {40129, K::check_box, {"擦除FLASH", "Erase flash"}},
    {40128, K::check_box, {"RTS", "RTS"}},
    {40127, K::check_box, {"ESP", "ESP"}},
    {40019, K::check_box, {"RT-Thread", "RT-Thread"}},
    {40011, K::push_button, {"打开日志", "Open log"}},
    {40012, K::push_button, {"打开目录", "Log folder"}},
    {40014, K::push_button, {"清屏", "Clear"}},
    {40068, K::push_button, {"网络助手", "Network"}},
    {40020, K::push_button, {"扩展面板", "Extension"}},
    {40015, K::push_button, {"检测更新", "Update"}},
    {40013, K::push_button, {"使用帮助", "Help"}},

    // Console area
    {40008, K::log_view, {}},
    {40010, K::label, {}},
    {40009, K::command_line, {}},

    // Extension panel: module configuration
    {40027, K::label, {"           WiFi 模式：", "WiFi mode:"}},
    {40046, K::edit_digits, {}},
    {40026, K::label, {"           自动重连：", "Reconnect:"}},
    {40056, K::edit_digits, {}},
    {40069, K::label, {"   自动工作地址：", "Auto address:"}},
    {40074, K::edit, {}},
    {40070, K::label, {"   自动工作端口：", "Auto port:"}},
    {40075, K::edit_digits, {}},
    {40073, K::check_box, {"服务器", "Server"}},
    {40072, K::check_box, {"UDP", "UDP"}},
    {40071, K::label, {"   自动工作超时：", "Auto timeout:"}},
    {40076, K::edit_digits, {}},
    {40025, K::label, {"           连接状态：", "Link state:"}},
    {40057, K::edit_read_only, {}},
    {40028, K::label, {"          信道列表：", "Channels:"}},
    {40058, K::edit_read_only, {}},
    {40029, K::label, {"    Station's SSID：", "STA SSID:"}},
    {40059, K::edit, {}},
    {40030, K::label, {"    Station's 密码：", "STA key:"}},
    {40060, K::edit, {}},
    {40065, K::label, {"       指定BSSID：", "BSSID:"}},
    {40066, K::edit, {}},
    {40031, K::label, {"    SoftAP's SSID：", "AP SSID:"}},
    {40061, K::edit, {}},
    {40032, K::label, {"SoftAP用户密码：", "AP key:"}},
    {40062, K::edit, {}},
    {40033, K::label, {"SoftAP加密类型：", "AP security:"}},
    {40063, K::edit_digits, {}},
    {40034, K::label, {"        SoftAP信道：", "AP channel:"}},
    {40064, K::edit_digits, {}},
    {40021, K::push_button, {"读取配置", "Read"}},
    {40067, K::push_button, {"恢复出厂", "Factory"}},
    {40022, K::push_button, {"提交配置", "Write"}},

    // Extension panel: quick commands, row by row
    {40035, K::edit, {}}, {40045, K::push_button, arrow}, {40040, K::edit, {}}, {40051, K::push_button, arrow},
    {40036, K::edit, {}}, {40047, K::push_button, arrow}, {40041, K::edit, {}}, {40052, K::push_button, arrow},
    {40037, K::edit, {}}, {40048, K::push_button, arrow}, {40042, K::edit, {}}, {40053, K::push_button, arrow},
    {40038, K::edit, {}}, {40049, K::push_button, arrow}, {40043, K::edit, {}}, {40054, K::push_button, arrow},
    {40039, K::edit, {}}, {40050, K::push_button, arrow}, {40044, K::edit, {}}, {40055, K::push_button, arrow},
    {40077, K::edit, {}}, {40082, K::push_button, arrow}, {40087, K::edit, {}}, {40096, K::push_button, arrow},
    {40078, K::edit, {}}, {40085, K::push_button, arrow}, {40088, K::edit, {}}, {40095, K::push_button, arrow},
    {40079, K::edit, {}}, {40084, K::push_button, arrow}, {40089, K::edit, {}}, {40094, K::push_button, arrow},
    {40080, K::edit, {}}, {40083, K::push_button, arrow}, {40090, K::edit, {}}, {40093, K::push_button, arrow},
    {40081, K::edit, {}}, {40086, K::push_button, arrow}, {40091, K::edit, {}}, {40092, K::push_button, arrow},

    // Network panel
    {40098, K::check_box, {"服务器", "Server"}},
    {40099, K::check_box, {"UDP", "UDP"}},
    {40100, K::label, {"          地址：", "Address:"}},
    {40103, K::edit, {}},
    {40101, K::label, {"          端口：", "Port:"}},
    {40104, K::edit_digits, {}},
    {40102, K::label, {"  超时时间：", "Timeout:"}},
    {40105, K::edit_digits, {}},
    {40106, K::push_button, {"连接网络", "Connect"}},
    {40108, K::push_button, {"发送数据", "Send"}},
    {40107, K::push_button, {"断开网络", "Disconnect"}},
    {40109, K::push_button, {"清空接收区", "Clear receive"}},
    {40110, K::push_button, {"清空发送区", "Clear send"}},
    {40112, K::push_button, {"清零计数器", "Reset counts"}},
    {40121, K::check_box, {"16进制显示接收", "Hex receive"}},
    {40122, K::check_box, {"16进制显示发送", "Hex send"}},
    {40123, K::check_box, {"自动发送", "Every"}},
    {40124, K::edit_digits, {}},
    {40125, K::label, {"(毫秒)", "(ms)"}},
    {40126, K::check_box, {"连接后自动发送", "Send on connect"}},
    {40115, K::rich_view, {}},
    {40114, K::rich_input, {}},
    {40116, K::label, {"接收：", "Rx:"}},
    {40117, K::label, {"0", "0"}},
    {40119, K::label, {"发送：", "Tx:"}},
    {40118, K::label, {"0", "0"}},
    {40120, K::label, {}},
};
}  // namespace

// The view points at a constant array that lives as long as the program, so callers may keep it
// and need not copy the rows.
std::span<const ControlRow> main_dialog_controls()
{
    // The length is taken from the array itself, so an added row is handed out without changing a
    // count here.
    return {controls, std::size(controls)};
}

// Tests the number only and does not consult the table, so a number inside the range without a row
// would also give true.
bool in_extension_panel(int id)
{
    // 40068 is the top bar's button for the network panel; without the exception it would be
    // treated as part of this panel. 40021 to 40096 are 76 numbers, less this one makes 75.
    return id >= 40021 && id <= 40096 && id != 40068;
}

// Both ends belong to the panel: 40097 is its frame and 40126 its last check box. The neighbours
// 40096, a quick command button, and 40127, a check box of the top bar, give false.
bool in_network_panel(int id)
{
    return id >= 40097 && id <= 40126;
}

// Does not return, which lets a lookup such as HeadlessWindow::at go on to use its result without
// a further check.
void refuse_unknown_control(int id, std::string_view operation)
{
    // A string_view need not end in a NUL, so the length is passed as the precision of %.*s, which
    // has to be an int.
    std::fprintf(stderr, "quellport: %.*s: %d is no control of the main dialog\n",
                 static_cast<int>(operation.size()), operation.data(), id);
    // Ends the process without unwinding: no destructors run, and a lock held by the calling
    // window method is not released first.
    std::abort();
}
