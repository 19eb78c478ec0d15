/*
 * Reads dotted versions into vectors of numbers and compares them part by part as numbers, so that
 * 1.10 is newer than 1.9.
 */
#include "update/release_version.h"

#include <algorithm>

std::string_view running_version()
{
    return QUELLPORT_VERSION;
}

std::optional<std::vector<unsigned>> parse_version(std::string_view text)
{
    constexpr std::size_t max_parts = 4;
    constexpr std::size_t max_digits = 9;  // keeps every part within unsigned
    std::vector<unsigned> parts;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        // An empty part refuses "", "1." and "1..2"; the count is tested before a part is added,
        // so a fifth one is refused.
        if (part.empty() || part.size() > max_digits || parts.size() == max_parts ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        unsigned value = 0;
        for (char c : part) value = value * 10 + static_cast<unsigned>(c - '0');
        parts.push_back(value);
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

std::optional<std::vector<unsigned>> released_version(std::string_view trusted_comment)
{
    constexpr std::string_view prefix = "quellport ";
    if (!trusted_comment.starts_with(prefix)) return std::nullopt;
    // The rest of the comment must be the version alone: "quellport 1.2.0 beta" names none.
    return parse_version(trusted_comment.substr(prefix.size()));
}

bool version_newer(const std::vector<unsigned>& a, const std::vector<unsigned>& b)
{
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned x = i < a.size() ? a[i] : 0;
        const unsigned y = i < b.size() ? b[i] : 0;
        // The first difference decides: 1.2 against 1.2.1 gives 0 against 1 in the third part, so
        // it is not newer.
        if (x != y) return x > y;
    }
    return false;
}
