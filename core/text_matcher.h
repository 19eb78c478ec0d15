// A text to look for in one line of UTF-8 text: plain (case-insensitive
// unless match_case) or a regular expression in RE2's syntax.
//
// Both are matched by RE2, whose time is linear in the length of the line
// whatever the pattern (it has no back-references and no look-around, which
// would need backtracking), so that no pattern a user types can hold the
// window. A plain text is an RE2 literal: the same case folding as the
// regular expressions (Unicode's simple case folding).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

class TextMatcher {
public:
    struct Span {
        std::size_t start;   // bytes into the line
        std::size_t length;  // bytes, never 0
    };

    TextMatcher();  // matches nothing
    TextMatcher(std::string_view text, bool regex, bool match_case);
    ~TextMatcher();
    TextMatcher(TextMatcher&&) noexcept;
    TextMatcher& operator=(TextMatcher&&) noexcept;

    // False for no text and for a regular expression that does not compile.
    bool usable() const;
    // Why the regular expression does not compile (RE2's words); empty when
    // it does or for no text.
    const std::string& error() const { return error_; }
    // The first match at or after byte from that is not empty; false none.
    bool find(std::string_view line, std::size_t from, Span& match) const;
    bool matches(std::string_view line) const;

private:
    std::unique_ptr<re2::RE2> re_;
    std::string error_;
};
