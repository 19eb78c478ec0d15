// The language of the window, chosen at the start. The program's own texts
// are catalogue entries with both languages (core/text.h) and Messages,
// which the window renders in it; a plain string (the module's words, a
// path, a typed value) is shown as it is.
#pragma once

#include <QString>
#include <string_view>

#include "core/message.h"

// "zh" (the default) or "en": --lang LANG on the command line wins over the
// key "lang" of section "UI" in quellport.conf.
std::string_view chosen_language(int argc, char** argv);
// Makes "zh" or "en" the window's language; false (and Chinese stays) for
// any other.
bool install_language(std::string_view language);
// The language installed: Chinese until English is. The window renders the
// program's Messages in it.
Language shown_language();
// A catalogue entry, or a Message, in the installed language: how the
// window shows the program's own texts.
QString shown(const Text& text);
QString shown(const Message& message);
