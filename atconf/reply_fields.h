// Taking the module's query answers apart into the fields of the status
// panel. Every view points into the reply it was taken from.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/message.h"

// The received text from the value position on: four characters behind the
// start of "+OK" (behind "+OK" and its separator); empty when the reply
// ends before it.
std::string_view from_value_position(const char* ok);
// The value of an answer: that text up to its first CR LF; none without one.
std::optional<std::string_view> answer_value(const char* ok);
// The text behind the n-th comma of value (n >= 1); none with fewer commas.
std::optional<std::string_view> behind_comma(std::string_view value, int n);

// The four fields of an AT+ATRM answer, as far as their separators arrived.
struct AutoWork {
    bool has_udp = false;  // field 1 and its comma
    bool udp = false;
    bool has_server = false;  // field 2 and its comma
    bool server = false;
    std::optional<std::string_view> address_or_timeout;  // field 3, quotes removed
    std::optional<std::string_view> port;                 // field 4, up to CR LF
};
// text: the answer from its value position on, not cut at the line end.
AutoWork parse_auto_work(std::string_view text);
// One leading double quote off, then one trailing one if two or more
// characters are left.
std::string_view strip_quotes(std::string_view field);

// "Station:" and "SoftAP:" with their states, from the first characters of
// the AT+LKSTT and AT+APLKSTT values.
Message link_state_text(std::string_view station, std::string_view softap);
// The channels of an AT+CHLL mask (hex, at most eight digits) in ascending
// order, separated by single blanks; bits above channel 14 are ignored. A
// value that is no such mask is shown as it came.
std::string channel_list(std::string_view mask);

// The shapes of the query answers' values: a shifted answer (the value of
// another query, or the echo of a setting) fails its command's shape.
namespace shape {
bool number(std::string_view v);      // decimal digits: a mode, a type
bool auto_work(std::string_view v);   // flag,flag,field,port (port digits or empty)
bool link_state(std::string_view v);  // a digit, alone or before a comma
bool channel(std::string_view v);     // a number, alone or with a number behind a comma
bool hex_mask(std::string_view v);    // hex digits
bool key(std::string_view v);         // format,index,key
bool bssid(std::string_view v);       // a digit, alone or before a comma and 12 hex digits (':' between pairs) or nothing
bool text(std::string_view v);        // anything: an SSID
}  // namespace shape

// The byte length of the character at the start of s when the window can
// show it (well-formed UTF-8, no control character); 0 otherwise.
std::size_t shown_char_length(std::string_view s);
// The longest prefix of s that the window can show.
std::string_view showable_prefix(std::string_view s);
