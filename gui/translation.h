// The language of the window, chosen at the start. The program's own texts
// are catalogue entries with both languages (core/text.h) and Messages,
// which the window renders in it; the plain strings that some folders
// still send finished are looked up in the catalogue
// (gui/translations/ and the entries' English).
#pragma once

#include <QString>
#include <string_view>

#include "core/message.h"

// "zh" (the default) or "en": --lang LANG on the command line wins over the
// key "lang" of section "UI" in quellport.conf.
std::string_view chosen_language(int argc, char** argv);
// Loads the catalogue of a language; false (and Chinese stays) for one that
// has none.
bool install_language(std::string_view language);
// The language installed: Chinese until English is. The window renders the
// program's Messages in it.
Language shown_language();
// A catalogue entry, or a Message, in the installed language: how the
// window shows the program's own texts.
QString shown(const Text& text);
QString shown(const Message& message);
// A plain string that a folder still sends finished, as the window shows
// it in the installed language. Each line is looked up whole, then as a
// formatted text of the catalogue (numbers and names filled in), then as
// texts of the catalogue joined with values; what the catalogue does not
// know (the module's own text) stays as it is.
QString shown_text(std::string_view text);
