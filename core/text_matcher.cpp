#include "core/text_matcher.h"

#include <re2/re2.h>

namespace {
// RE2's memory for one pattern, program and DFA cache together. A pattern
// whose program would not fit is refused ("pattern too large"); the bound
// also bounds the work for each character of a line.
constexpr int max_pattern_memory = 8 << 20;

RE2::Options options_for(bool literal, bool match_case)
{
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingUTF8);
    o.set_literal(literal);
    o.set_case_sensitive(match_case);
    o.set_log_errors(false);  // the caller shows error()
    o.set_max_mem(max_pattern_memory);
    return o;
}
}  // namespace

TextMatcher::TextMatcher() = default;
TextMatcher::~TextMatcher() = default;
TextMatcher::TextMatcher(TextMatcher&&) noexcept = default;
TextMatcher& TextMatcher::operator=(TextMatcher&&) noexcept = default;

TextMatcher::TextMatcher(std::string_view text, bool regex, bool match_case)
{
    if (text.empty()) return;
    re_ = std::make_unique<re2::RE2>(re2::StringPiece(text.data(), text.size()), options_for(!regex, match_case));
    if (!re_->ok()) {
        error_ = re_->error();
        re_.reset();
    }
}

bool TextMatcher::usable() const
{
    return re_ != nullptr;
}

bool TextMatcher::find(std::string_view line, std::size_t from, Span& match) const
{
    if (!re_) return false;
    const re2::StringPiece text(line.data(), line.size());
    re2::StringPiece found;
    while (from <= line.size() && re_->Match(text, from, line.size(), RE2::UNANCHORED, &found, 1)) {
        const auto start = static_cast<std::size_t>(found.data() - line.data());
        if (!found.empty()) {
            match = {start, found.size()};
            return true;
        }
        // An empty match: look again one character further on.
        from = start + 1;
        while (from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80) ++from;
    }
    return false;
}

bool TextMatcher::matches(std::string_view line) const
{
    // Most lines match nowhere, which RE2 tells without finding where; a
    // line that matches is looked at again for a match that is not empty.
    if (!re_ || !re_->Match(re2::StringPiece(line.data(), line.size()), 0, line.size(), RE2::UNANCHORED, nullptr, 0))
        return false;
    Span s{};
    return find(line, 0, s);
}
