// The find bar's and the filter windows' matcher: RE2's syntax, plain text
// as a literal, the case switch, empty matches skipped, and why a pattern
// does not compile. The patterns that backtrack for ages elsewhere are
// answered here like any other.
#include <gtest/gtest.h>

#include "core/text_matcher.h"

namespace {
const std::string thirty_a = std::string(30, 'a') + "!";

TEST(TextMatcher, FindsWhatEachPatternMatches)
{
    struct Case {
        const char* pattern;
        bool regex, match_case;
        std::string line;
        long start;  // -1: no match
        std::size_t length;
    };
    const Case cases[] = {
        {"err \\d+", true, false, "x ERR 345 y", 2, 7},
        {"err \\d+", true, true, "x ERR 345 y", -1, 0},
        {"ok|fine", true, false, "all fine", 4, 4},
        {"a.b", false, false, "axb a.b", 4, 3},  // plain text: a dot is a dot
        {"a.b", true, false, "axb a.b", 0, 3},
        {"Beta", false, false, "alpha BETA", 6, 4},
        {"Beta", false, true, "alpha BETA", -1, 0},
        {"ΣΑΣ", false, false, "λόγος σας", 11, 6},  // Unicode case folding, bytes
        {"中文", false, false, "日志 中文", 7, 6},
        {"x*", true, false, "abc", -1, 0},  // only empty matches: none
        {"b*", true, false, "abbc", 1, 2},
        {"(a+)+\\z", true, false, thirty_a, -1, 0},
        {"(a|aa)+\\z", true, false, thirty_a, -1, 0},
        {"(.*a){25}", true, false, thirty_a, 0, 30},
        {"", false, false, "anything", -1, 0},  // no text finds nothing
    };
    for (const Case& c : cases) {
        const TextMatcher m(c.pattern, c.regex, c.match_case);
        TextMatcher::Span found{};
        const bool hit = m.find(c.line, 0, found);
        EXPECT_EQ(hit, c.start >= 0) << c.pattern << " in " << c.line;
        if (hit && c.start >= 0) {
            EXPECT_EQ(found.start, static_cast<std::size_t>(c.start)) << c.pattern;
            EXPECT_EQ(found.length, c.length) << c.pattern;
        }
        EXPECT_EQ(m.matches(c.line), c.start >= 0) << c.pattern;
    }
}

TEST(TextMatcher, FindsEachMatchFromAPlaceOn)
{
    const TextMatcher m("x\\d", true, false);
    TextMatcher::Span found{};
    ASSERT_TRUE(m.find("x1 x2 x3", 1, found));
    EXPECT_EQ(found.start, 3u);
    ASSERT_TRUE(m.find("x1 x2 x3", 5, found));
    EXPECT_EQ(found.start, 6u);
    EXPECT_FALSE(m.find("x1 x2 x3", 7, found));
}

TEST(TextMatcher, APatternThatDoesNotCompileSaysWhy)
{
    struct Case {
        const char* pattern;
        const char* error;
    };
    const Case cases[] = {
        {"err (", "missing ): err ("},
        {"(a)\\1", "invalid escape sequence: \\1"},    // a back-reference
        {"a(?=b)", "invalid perl operator: (?="},      // look-ahead
        {"(?<!a)b", "invalid perl operator: (?<"},  // look-behind
    };
    for (const Case& c : cases) {
        const TextMatcher m(c.pattern, true, false);
        EXPECT_FALSE(m.usable()) << c.pattern;
        EXPECT_EQ(m.error(), c.error) << c.pattern;
        EXPECT_FALSE(m.matches("err (a)ab")) << c.pattern;
    }
    const TextMatcher plain("err (", false, false);
    EXPECT_TRUE(plain.usable()) << "as plain text it is only text";
    EXPECT_EQ(plain.error(), "");
    EXPECT_TRUE(plain.matches("an err (here)"));
}
}  // namespace
