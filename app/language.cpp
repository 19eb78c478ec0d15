/*
 * Finds the language for the program's texts from three sources in falling order: the option, the
 * configuration, the locale. take_language_option runs first, strips the options from the
 * arguments and leaves a language or a refusal; headless_language then fills in whatever was not
 * given. Both the option and the configured value go through parse_language, so they accept the
 * same words.
 */
#include "app/language.h"

#include <cstdlib>
#include <cstring>

#include "conf/vt_conf.h"

namespace {
constexpr std::string_view option_name = "--lang";
}  // namespace

// The match is exact: "EN" or "en_US" gives nothing.
std::optional<Language> parse_language(std::string_view value)
{
    if (value == "zh") return Language::zh;
    if (value == "en") return Language::en;
    return std::nullopt;
}

std::string_view language_name(Language language)
{
    return language == Language::en ? "en" : "zh";
}

// The value in the result points into argv and lives only as long as those strings do.
LanguageOption language_option_at(int argc, char** argv, int i)
{
    LanguageOption o;
    if (i < 0 || i >= argc) return o;
    std::string_view arg = argv[i];
    if (arg == option_name) {
        // The next argument is the value whatever it looks like, so "--lang --" takes "--" as its
        // value. At the end of the arguments the option stands alone, with length 1 and no value.
        o.has_value = i + 1 < argc;
        o.length = o.has_value ? 2 : 1;
        if (o.has_value) o.value = argv[i + 1];
        return o;
    }
    // Compared with the equals sign included, so "--language" is no match. In "--lang=en" the
    // first 7 characters match and "en" is left; "--lang=" yields an empty value, which
    // parse_language turns down.
    if (arg.substr(0, option_name.size() + 1) == std::string(option_name) + "=") {
        o.length = 1;
        o.has_value = true;
        o.value = arg.substr(option_name.size() + 1);
    }
    return o;
}

std::string language_refusal(const LanguageOption& option)
{
    if (!option.has_value) return "--lang: needs a value, one of zh, en";
    return "--lang: " + std::string(option.value) + " is not one of zh, en";
}

std::optional<Language> configured_language()
{
    char value[256] = {};  // the key-file reader's buffer size
    // A key that cannot be read and a value that is no language both come out as none, and
    // headless_language goes on to the locale.
    if (vt_conf_get_key_4str(key_file_name, "UI", "lang", value) != 0) return std::nullopt;
    return parse_language(value);
}

Language locale_language()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0') continue;
        // The first variable that is set decides alone: LC_ALL=C gives English even when LANG is
        // zh_CN.UTF-8.
        return std::strncmp(value, "zh", 2) == 0 ? Language::zh : Language::en;
    }
    return Language::en;
}

bool take_language_option(std::vector<char*>& args, std::optional<Language>& given, std::string& refusal)
{
    const int argc = static_cast<int>(args.size());
    std::vector<char*> kept;
    bool sound = true;
    int i = 0;
    for (; i < argc; ++i) {
        if (i > 0 && std::string_view(args[i]) == "--") break;
        const LanguageOption o = i > 0 ? language_option_at(argc, args.data(), i) : LanguageOption{};
        if (o.length == 0) {
            kept.push_back(args[i]);
            continue;
        }
        if (std::optional<Language> l = o.has_value ? parse_language(o.value) : std::nullopt) {
            // With several sound options the last one wins, while of several refused ones the
            // first gives the message.
            given = l;
        } else if (sound) {
            refusal = language_refusal(o);
            sound = false;
        }
        // Skips the value of the two-argument form; the loop's own step covers the option itself.
        i += o.length - 1;
    }
    // Copies "--" and all that follows it unchanged; when the loop ran to the end, i equals argc
    // and nothing is added.
    kept.insert(kept.end(), args.begin() + i, args.end());
    args = std::move(kept);
    return sound;
}

Language headless_language(std::optional<Language> given)
{
    if (given) return *given;
    if (std::optional<Language> configured = configured_language()) return *configured;
    return locale_language();
}
