// The --lang option as every front end reads it, and the language of the
// user's locale.
#include "app/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each row is parsed at argv[1]. Rows that are the option then go through parse_language and,
// where refused, have the exact message compared.
TEST(LanguageOption, BothSpellingsAndWhatIsRefused)
{
    struct Case {
        std::vector<std::string> args;  // argv[1] on
        // How many arguments the option takes up: 2 for "--lang en", 1 for "--lang=zh" or a bare
        // --lang, 0 when the argument is another option, even one that begins with the same
        // letters.
        int length;
        // Tells "--lang=" from a bare "--lang": both have length 1 and an empty value, but their
        // refusals differ.
        bool has_value;
        const char* value;
        const char* refusal;  // nullptr for a value that is taken
    };
    const Case cases[] = {
        {{"--lang", "en"}, 2, true, "en", nullptr},
        {{"--lang=zh"}, 1, true, "zh", nullptr},
        {{"--lang", "fr"}, 2, true, "fr", "--lang: fr is not one of zh, en"},
        {{"--lang="}, 1, true, "", "--lang:  is not one of zh, en"},
        {{"--lang"}, 1, false, "", "--lang: needs a value, one of zh, en"},
        {{"--language=en"}, 0, false, "", nullptr},
        {{"--from-desktop"}, 0, false, "", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage = {"quellport"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // The pointers lead into storage, so it must be complete before this loop; a later
        // insertion could move the strings and leave argv dangling.
        for (std::string& s : storage) argv.push_back(s.data());
        // The count includes the program name: 3 for "--lang en", 2 for a bare --lang, where no
        // argument is left to serve as the value.
        const LanguageOption o = language_option_at(static_cast<int>(argv.size()), argv.data(), 1);
        SCOPED_TRACE(storage[1]);
        EXPECT_EQ(o.length, c.length);
        EXPECT_EQ(o.has_value, c.has_value);
        EXPECT_EQ(o.value, c.value);
        if (o.length > 0) {
            EXPECT_EQ(parse_language(o.value).has_value(), c.refusal == nullptr);
            if (c.refusal) {
                EXPECT_EQ(language_refusal(o), c.refusal);
            }
        }
    }
}

// The order is LC_ALL, LC_MESSAGES, LANG. An empty variable counts as unset, so the third row
// falls through to zh_TW; "C" counts as set, so the fourth row is English although both others
// name Chinese.
TEST(LocaleLanguage, TheFirstSetVariableDecidesAndOnlyChineseIsChinese)
{
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        Language language;
    };
    const Case cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", Language::zh},
        {nullptr, nullptr, "de_DE.UTF-8", Language::en},
        {"", "zh_TW.UTF-8", "en_US.UTF-8", Language::zh},
        {"C", "zh_CN.UTF-8", "zh_CN.UTF-8", Language::en},
        {nullptr, nullptr, nullptr, Language::en},
        {nullptr, nullptr, "C.UTF-8", Language::en},
    };
    for (const Case& c : cases) {
        // Unsetting matters as much as setting: a value left from the row before, or from the
        // environment the tests run in, would otherwise decide the result.
        c.lc_all ? setenv("LC_ALL", c.lc_all, 1) : unsetenv("LC_ALL");
        c.lc_messages ? setenv("LC_MESSAGES", c.lc_messages, 1) : unsetenv("LC_MESSAGES");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        EXPECT_EQ(locale_language(), c.language)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}  // namespace
