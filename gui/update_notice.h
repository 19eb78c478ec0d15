// The message boxes of the replacement helper: no owner window, caption
// "quellport".
#pragma once

#include "update/self_replace.h"

void show_update_notice(const Message& text, NoticeKind kind);
