#include "atconf/reply_fields.h"

#include <cstdint>
#include <cstring>

#include "serial/hex_text.h"

namespace {
constexpr std::size_t value_offset = 4;  // "+OK" and its separator
constexpr int channel_count = 14;
// __hexstr_to_unit takes at most eight digits; a longer text is not a mask.
constexpr std::size_t mask_digits = 8;

// Not the digit 0: only "0" in front means "off" to the module.
bool ticked_by(std::string_view field)
{
    return field.empty() || field.front() != '0';
}

// The text up to the next comma, and text moved behind it; none without one.
std::optional<std::string_view> up_to_comma(std::string_view& text)
{
    std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view field = text.substr(0, comma);
    text.remove_prefix(comma + 1);
    return field;
}
}  // namespace

std::string_view from_value_position(const char* ok)
{
    std::string_view rest(ok);
    return rest.size() >= value_offset ? rest.substr(value_offset) : std::string_view();
}

std::optional<std::string_view> answer_value(const char* ok)
{
    std::string_view rest = from_value_position(ok);
    std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    return rest.substr(0, end);
}

std::optional<std::string_view> behind_comma(std::string_view value, int n)
{
    for (int i = 0; i < n; ++i)
        if (!up_to_comma(value)) return std::nullopt;
    return value;
}

AutoWork parse_auto_work(std::string_view text)
{
    AutoWork a;
    auto udp = up_to_comma(text);
    if (!udp) return a;
    a.has_udp = true;
    a.udp = ticked_by(*udp);
    auto server = up_to_comma(text);
    if (!server) return a;
    a.has_server = true;
    a.server = ticked_by(*server);
    auto third = up_to_comma(text);
    if (!third) return a;
    a.address_or_timeout = strip_quotes(*third);
    std::size_t end = text.find("\r\n");
    if (end != std::string_view::npos) a.port = text.substr(0, end);
    return a;
}

std::string_view strip_quotes(std::string_view field)
{
    if (!field.empty() && field.front() == '"') field.remove_prefix(1);
    if (field.size() >= 2 && field.back() == '"') field.remove_suffix(1);
    return field;
}

std::string link_state_text(std::string_view station, std::string_view softap)
{
    std::string text = "Station:";
    text += !station.empty() && station.front() == '1' ? "已连接" : "未连接";
    text += "    SoftAP:";
    text += !softap.empty() && softap.front() == '1' ? "已创建" : "未创建";
    return text;
}

std::string channel_list(std::string_view mask)
{
    char digits[mask_digits + 2] = {};
    uint32_t bits = 0;
    if (mask.size() > mask_digits) return std::string(mask);
    std::memcpy(digits, mask.data(), mask.size());
    if (__hexstr_to_unit(digits, &bits) != 0) return std::string(mask);
    std::string list;
    for (int bit = 0; bit < channel_count; ++bit) {
        if (!(bits & (1u << bit))) continue;
        if (!list.empty()) list += ' ';
        list += std::to_string(bit + 1);
    }
    return list;
}
