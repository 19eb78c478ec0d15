/*
 * Looks up an error code, given as text, in a fixed table that pairs each number with an English
 * and a Chinese wording.
 */
#include "atconf/module_errors.h"

#include <charconv>

namespace {
constexpr ModuleError errors[] = {
    {-1, "invalid command format", "命令格式错误"},
    {-2, "command not supported", "不支持的命令"},
    {-3, "invalid operator", "无效的操作符"},
    {-4, "invalid parameter", "无效的参数"},
    {-5, "operation not permitted", "不允许的操作"},
    {-6, "out of memory", "内存不足"},
    {-7, "flash error", "flash错误"},
    {-8, "busy", "模块忙"},
    {-10, "failed to join the network", "加入网络失败"},
    {-11, "no free socket", "没有空闲的socket"},
    {-12, "invalid socket", "无效的socket"},
    {-13, "socket connect failed", "socket连接失败"},
    {-62, "socket send failed", "socket发送失败"},
    {-63, "socket receive failed", "socket接收失败"},
    {-64, "undefined error", "未定义的错误"},
};
}  // namespace

const ModuleError* module_error(std::string_view code)
{
    int value = 0;
    auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    // The whole text must be one decimal int: "-10" passes, while "", "+5" and "-10x" give null.
    if (error != std::errc() || end != code.data() + code.size()) return nullptr;
    for (const ModuleError& e : errors)
        if (e.code == value) return &e;
    // A number without a row, such as -9, ends here.
    return nullptr;
}
