// A text as the user is to see it: one catalogue entry (core/text.h) and
// its typed arguments, rendered in Chinese or English from the same entry,
// so that no finished sentence is ever translated after it is made.
//
// The entries' formats are the program's own, never user input. They know
// "%%" and the conversions %d (an integer), %x and %X (a Hex, lower or
// upper case), each with an optional 0 flag and a width up to 20, and %s:
// a verbatim string (the module's words, a typed value, a path: never
// translated) or a nested Text, shown in the same language.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/text.h"

// An integer shown in hexadecimal digits.
struct Hex {
    unsigned long long value;
    bool operator==(const Hex&) const = default;
};

using Argument = std::variant<long long, Hex, std::string, Text>;

// A rendered message holds at most this many bytes (the status line's
// room): verbatim arguments are cut, at a character boundary, so that the
// entry's own text always stays whole.
inline constexpr std::size_t message_limit = 1027;

struct Message {
    Text text{};
    std::vector<Argument> arguments;

    Message() = default;
    Message(const Text& entry) : text(entry) {}
    template <typename... Values>
        requires(sizeof...(Values) > 0)
    Message(const Text& entry, Values&&... values) : text(entry)
    {
        arguments.reserve(sizeof...(Values));
        (arguments.push_back(argument(std::forward<Values>(values))), ...);
    }
    bool operator==(const Message&) const = default;

private:
    template <typename V>
    static Argument argument(V&& value)
    {
        using T = std::remove_cvref_t<V>;
        if constexpr (std::is_same_v<T, Hex> || std::is_same_v<T, Text>) return Argument(value);
        else if constexpr (std::integral<T>) return Argument(static_cast<long long>(value));
        else return Argument(std::string(std::string_view(value)));
    }
};

// The message's entry in language with its arguments filled in, at most
// message_limit bytes. A conversion whose argument is missing or of
// another type shows as written ("%d"), so the fault is seen, never read
// past; arguments beyond the conversions are not shown.
std::string render(const Message& message, Language language);

// The conversions of a format, as written ("%02X", "%s"), in order.
std::vector<std::string_view> conversions(std::string_view format);
// True when the arguments fit the conversions of both languages of the
// entry, one for one.
bool arguments_fit(const Message& message);
