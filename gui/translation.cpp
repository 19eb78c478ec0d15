/*
 * Holds the window's language in one process-wide value and turns the program's texts into
 * QStrings in it. The result of chosen_language goes to install_language before texts are shown,
 * since a QString already made keeps its language.
 */
#include "gui/translation.h"

#include <optional>

#include "app/language.h"

namespace {
std::optional<Language> installed;

QString from_utf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

std::string_view chosen_language(int argc, char** argv)
{
    // A value that parse_language rejects is passed over, so a later option or the configuration
    // can still decide.
    for (int i = 1; i < argc; ++i)
        if (LanguageOption o = language_option_at(argc, argv, i); o.length > 0 && parse_language(o.value))
            return language_name(*parse_language(o.value));
    if (std::optional<Language> configured = configured_language()) return language_name(*configured);
    return "zh";
}

bool install_language(std::string_view language)
{
    if (language == "zh") installed = Language::zh;
    else if (language == "en") installed = Language::en;
    else return false;
    return true;
}

Language shown_language()
{
    return installed.value_or(Language::zh);
}

QString shown(const Text& text)
{
    return from_utf8(text.in(shown_language()));
}

QString shown(const Message& message)
{
    return from_utf8(render(message, shown_language()));
}
