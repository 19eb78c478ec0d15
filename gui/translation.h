// The language of the window. The program's texts are Chinese; in English the
// window shows each through the catalogue (gui/translations/), also the
// status texts and message boxes that the logic sends through the window
// operations, so no text of the logic needs to know the language.
#pragma once

#include <QString>
#include <string_view>

#include "core/text.h"

// "zh" (the default) or "en": --lang LANG on the command line wins over the
// key "lang" of section "UI" in quellport.conf.
std::string_view chosen_language(int argc, char** argv);
// Loads the catalogue of a language; false (and Chinese stays) for one that
// has none.
bool install_language(std::string_view language);
// The language installed: Chinese until English is. The window renders the
// program's Messages in it.
Language shown_language();
// text as the window shows it in the installed language. Each line is looked
// up whole, then as a formatted text of the catalogue (numbers and names
// filled in), then as texts of the catalogue joined with values; what the
// catalogue does not know (the module's own text) stays as it is.
QString shown_text(std::string_view text);
