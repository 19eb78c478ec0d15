// Release versions: the running build's and the one a signed package names
// in its trusted comment, "quellport <version>" (for instance
// "quellport 1.2.0"), so that a correctly signed old package cannot take
// the place of a newer build.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

// The version of this build, as the build system's project version gives it.
std::string_view running_version();

// The numbers of a dotted version ("1.2.0"): one to four parts of decimal
// digits; nothing for anything else.
std::optional<std::vector<unsigned>> parse_version(std::string_view text);

// The version named by a trusted comment of the form "quellport <version>".
std::optional<std::vector<unsigned>> released_version(std::string_view trusted_comment);

// a > b, a missing trailing part counting as 0 (1.2 equals 1.2.0).
bool version_newer(const std::vector<unsigned>& a, const std::vector<unsigned>& b);
