// Temporary files and folders named after the process that made them
// ("<prefix><pid>-XXXXXX"), so that what a killed process left behind can
// be told from what a running one still uses, and removed later.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The mkstemp/mkdtemp template of a name for this process: prefix, the
// process number, "-XXXXXX".
std::string name_for_this_process(std::string_view prefix);

// Whether the entry at path, whose name begins with prefix, was left
// behind: the process its name gives is gone, or the process of that
// number started after the entry was last changed (the number was given
// again). Nothing for a name without a number, which an earlier build may
// have made and may still use.
std::optional<bool> is_left_behind(const std::string& path, std::string_view name, std::string_view prefix);
