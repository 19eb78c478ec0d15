// A text the program says to the user: one catalogue entry, its Chinese
// and its English side by side. The entries live in the header of the
// subsystem that says them (upgrade/upgrade_texts.h, ...); a window or a
// headless command picks the language when it shows one (core/message.h).
#pragma once

#include <string_view>

enum class Language { zh, en };

struct Text {
    std::string_view zh;
    // The same printf conversions as zh, in the same order.
    std::string_view en;

    constexpr std::string_view in(Language language) const { return language == Language::en ? en : zh; }
    constexpr bool operator==(const Text&) const = default;
};
