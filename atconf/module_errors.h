// The error codes of the module's AT firmware: what "+ERR=-2" means, for
// the headless commands to print beside the tool's own result.
#pragma once

#include <string_view>

#include "core/text.h"

struct ModuleError {
    int code;
    Text meaning;
};

// The firmware's error of a "+ERR=" code as the reply quotes it ("-2");
// null for a code the firmware does not define, or no number.
const ModuleError* module_error(std::string_view code);
