/*
 * Turns the code text of an error reply into its entry in a constant table; the returned pointer
 * refers to that table, so it stays good for the whole run and nobody frees it.
 */
#include "atconf/module_errors.h"

#include <charconv>

namespace {
constexpr ModuleError errors[] = {
    {-1, {"命令格式错误", "invalid command format"}},
    {-2, {"不支持的命令", "command not supported"}},
    {-3, {"无效的操作符", "invalid operator"}},
    {-4, {"无效的参数", "invalid parameter"}},
    {-5, {"不允许的操作", "operation not permitted"}},
    {-6, {"内存不足", "out of memory"}},
    {-7, {"flash错误", "flash error"}},
    {-8, {"模块忙", "busy"}},
    {-10, {"加入网络失败", "failed to join the network"}},
    {-11, {"没有空闲的socket", "no free socket"}},
    {-12, {"无效的socket", "invalid socket"}},
    {-13, {"socket连接失败", "socket connect failed"}},
    {-62, {"socket发送失败", "socket send failed"}},
    {-63, {"socket接收失败", "socket receive failed"}},
    {-64, {"未定义的错误", "undefined error"}},
};
}  // namespace

const ModuleError* module_error(std::string_view code)
{
    int value = 0;
    auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    // "-2" is found; an empty text, "-2x", "+2" or a number too big for an int gives null.
    if (error != std::errc() || end != code.data() + code.size()) return nullptr;
    for (const ModuleError& e : errors)
        if (e.code == value) return &e;
    return nullptr;
}
