// The field values of the machine lines between a many-port run and the
// runs of its ports (download events, conf and at run lines): a value is
// one token, bytes at or below the space, '%', '=' and DEL written as %XX
// with upper-case hex digits; anything else is refused on the way in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string escaped_field(std::string_view text);
// None for a value that could not have been written so.
std::optional<std::string> unescaped_field(std::string_view text);
// 0-15 for '0'-'9' and 'A'-'F', else -1: the lines carry upper case only.
int upper_hex_digit(char c);
