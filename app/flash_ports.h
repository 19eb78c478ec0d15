// The modules that the --port arguments name: COM names, device paths,
// or "all" for every USB serial adapter present.
#pragma once

#include <string>
#include <vector>

#include "app/flash_view.h"
#include "core/text.h"

// The module of every port, each device once; false, with the reason
// printed in language after program ("quellport flash"), when a port
// names no serial device or a device twice.
bool modules_of(const char* program, const std::vector<std::string>& named, Language language,
                std::vector<FlashModule>& modules);
