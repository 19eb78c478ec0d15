/*
 * Cuts a reply to its value, checks the value's shape, splits it into fields and turns some of
 * them into display text. The splitters share up_to_comma, which moves the view it is given past
 * each field, so the order of calls is the order of the fields. The fields are views, so the
 * reply's buffer must outlive them. A value has to pass its shape check before it is parsed, since
 * read_conf.cpp reads the optional fields without testing them.
 */
#include "atconf/reply_fields.h"

#include <cstdint>
#include <cstring>

#include "atconf/at_texts.h"
#include "serial/hex_text.h"

namespace {
constexpr std::size_t value_offset = 4;  // "+OK" and its separator
constexpr int channel_count = 14;
// hexstr_to_unit takes at most eight digits; a longer text is not a mask.
constexpr std::size_t mask_digits = 8;

// Not the digit 0: only "0" in front means "off" to the module.
bool ticked_by(std::string_view field)
{
    // An empty field counts as ticked, and "01" does not.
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
    // Only n commas are consumed, so later ones stay in the result: "1,0,a,b" with n = 2 gives
    // "a,b".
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
    // The port is set only when a CR LF ends it, which is why read_auto_work appends one to its
    // value. "0,1,30,8080" with CR LF gives a TCP server, 30 and port 8080.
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

Message link_state_text(std::string_view station, std::string_view softap)
{
    const bool connected = !station.empty() && station.front() == '1';
    const bool created = !softap.empty() && softap.front() == '1';
    return Message(text_link_state, connected ? text_station_connected : text_station_not_connected,
                   created ? text_softap_created : text_softap_not_created);
}

std::string channel_list(std::string_view mask)
{
    char digits[mask_digits + 2] = {};
    uint32_t bits = 0;
    // This check must come before the copy, which could otherwise run past digits; the buffer's
    // spare zero bytes end the text.
    if (mask.size() > mask_digits) return std::string(mask);
    std::memcpy(digits, mask.data(), mask.size());
    if (hexstr_to_unit(digits, &bits) != 0) return std::string(mask);
    std::string list;
    for (int bit = 0; bit < channel_count; ++bit) {
        // Bit 0 is channel 1: mask "0421" has bits 0, 5 and 10 and gives "1 6 11"; a zero mask
        // gives an empty list.
        if (!(bits & (1u << bit))) continue;
        if (!list.empty()) list += ' ';
        list += std::to_string(bit + 1);
    }
    return list;
}

namespace {
bool all_of(std::string_view v, bool (*is)(char))
{
    for (char c : v)
        if (!is(c)) return false;
    return true;
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool digits(std::string_view v)
{
    return !v.empty() && all_of(v, is_digit);
}
// A number, then nothing or a comma and what rest accepts.
bool number_then(std::string_view v, bool (*rest)(std::string_view))
{
    std::size_t comma = v.find(',');
    if (comma == std::string_view::npos) return digits(v);
    return digits(v.substr(0, comma)) && rest(v.substr(comma + 1));
}
// Twelve hex digits, pairs optionally separated by ':'.
bool mac(std::string_view v)
{
    if (v.empty()) return true;
    std::size_t hex = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (is_hex(v[i])) {
            ++hex;
        } else if (v[i] != ':' || hex % 2 != 0 || i + 1 == v.size()) {
            // A colon needs complete pairs before it and something behind it.
            return false;
        }
    }
    return hex == 12;
}
}  // namespace

namespace shape {
bool number(std::string_view v)
{
    return digits(v);
}
bool auto_work(std::string_view v)
{
    auto udp = up_to_comma(v);
    auto server = up_to_comma(v);
    auto third = up_to_comma(v);
    // The three calls above have moved v on to the port, which may be empty; the third field's
    // content is not checked.
    return udp && server && third && digits(*udp) && digits(*server) && all_of(v, is_digit);
}
bool link_state(std::string_view v)
{
    return !v.empty() && is_digit(v.front()) && (v.size() == 1 || v[1] == ',');
}
bool channel(std::string_view v)
{
    return number_then(v, digits);
}
bool hex_mask(std::string_view v)
{
    return !v.empty() && all_of(v, is_hex);
}
bool key(std::string_view v)
{
    auto format = up_to_comma(v);
    auto index = up_to_comma(v);
    // What remains in v is the key, which is left unchecked and so may hold commas.
    return format && index && digits(*format) && digits(*index);
}
bool bssid(std::string_view v)
{
    return number_then(v, mac);
}
bool text(std::string_view)
{
    return true;
}
}  // namespace shape

std::size_t shown_char_length(std::string_view s)
{
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    // C0 and C1 could only begin overlong forms and F5 upward lies past U+10FFFF, so these leads
    // get length 0.
    std::size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || s.size() < n) return 0;
    // Keeps the lead byte's payload bits: C3 A9 starts with 3, and 3 << 6 | 0x29 makes 0xE9.
    uint32_t cp = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // Two-byte overlong forms are already excluded by the lead byte's range.
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    const bool c1_control = cp >= 0x80 && cp < 0xA0;
    if (overlong || surrogate || cp > 0x10FFFF || c1_control) return 0;
    return n;
}

std::string_view showable_prefix(std::string_view s)
{
    std::size_t at = 0;
    while (at < s.size()) {
        std::size_t n = shown_char_length(s.substr(at));
        // The loop steps by whole characters, so the cut never splits one; first_cut compares the
        // sizes to see whether anything was dropped.
        if (n == 0) break;
        at += n;
    }
    return s.substr(0, at);
}
