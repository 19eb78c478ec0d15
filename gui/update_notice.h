// The message boxes of the replacement helper: no owner window, caption
// "quellport".
#pragma once

#include <string_view>

#include "update/self_replace.h"

void show_update_notice(std::string_view text, NoticeKind kind);
