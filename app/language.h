// The language of the program's texts, Chinese or English, and the --lang
// option that every front end takes ("--lang en" or "--lang=en").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

std::optional<Language> parse_language(std::string_view value);
std::string_view language_name(Language language);

// A --lang option at argv[i].
struct LanguageOption {
    int length = 0;          // arguments it takes up; 0 when argv[i] is no --lang option
    bool has_value = false;  // false for a --lang at the end of the arguments
    std::string_view value;  // as given
};
LanguageOption language_option_at(int argc, char** argv, int i);

// Why a --lang value is refused, naming the values it takes:
// "--lang: fr is not one of zh, en".
std::string language_refusal(const LanguageOption& option);

// The key lang of section UI in quellport.conf, when set to a language.
std::optional<Language> configured_language();
// The language of the user's locale: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty; zh… is Chinese, anything else English
// (and so is no locale at all).
Language locale_language();

// Takes every --lang option out of args (args[0], the command's name, is
// kept; "--" ends the options): the language it gives, or the refusal of
// its value in refusal. True when every --lang was sound.
bool take_language_option(std::vector<char*>& args, std::optional<Language>& given, std::string& refusal);
// The language of a headless command: the one given with --lang, else
// [UI] lang, else the locale's.
Language headless_language(std::optional<Language> given);
