// The find bar's search over the line store and the filter windows' waiting
// lines: matches in UTF-16 columns, kept in step as lines arrive, grow and
// are trimmed, the selected match through all that, and work done in steps
// that stop at a deadline.
#include <gtest/gtest.h>

#include "core/line_filter.h"
#include "core/line_search.h"

namespace {
using Clock = std::chrono::steady_clock;
// A deadline already passed: each step does the least it may, one line.
const Clock::time_point passed = Clock::time_point::min();
// No clock reaches this point, so a step given it runs until no work is left.
const Clock::time_point unbounded = Clock::time_point::max();

// A copy of a match that can be compared and printed. Column and length are in UTF-16 units, and
// the line number is the store's own, which stays with a line when lines before it are trimmed.
struct Found {
    long long line;
    int column, length;
    bool operator==(const Found&) const = default;
};

// Googletest finds this by the type of its argument, so it has to stand in the namespace of Found.
// Without it a failure would print the raw bytes.
void PrintTo(const Found& f, std::ostream* os)
{
    *os << "{" << f.line << ", " << f.column << ", " << f.length << "}";
}

std::vector<Found> all(const LineSearch& s)
{
    std::vector<Found> out;
    for (std::size_t i = 0; i < s.count(); ++i) out.push_back({s[i].line, s[i].column, s[i].length});
    return out;
}

TEST(LineSearch, MatchesInColumnsOfTheStoreAndKeepsInStep)
{
    LineStore store;
    store.append("中文 err \xF0\x9F\x98\x80 err\nok\naerr", 0, 0);
    LineSearch search(store);
    search.restart(TextMatcher("err", false, false));
    // The result tells whether work is left, so false means that the search has caught up with the
    // store.
    EXPECT_FALSE(search.scan(unbounded));
    EXPECT_EQ(all(search), (std::vector<Found>{{0, 3, 3}, {0, 10, 3}, {2, 1, 3}}));

    search.select(2);
    store.append("or\nerr 2\n", 0, 0);  // the last line grows, lines follow
    // The search learns of changes only through update. The second argument is the first line to
    // match again, here the one that grew from "aerr" to "aerror", or -1 if no text came. The
    // first argument tells that the head line lost characters.
    search.update(false, 2);
    EXPECT_TRUE(search.pending());
    search.scan(unbounded);
    EXPECT_EQ(all(search), (std::vector<Found>{{0, 3, 3}, {0, 10, 3}, {2, 1, 3}, {3, 0, 3}}));
    EXPECT_EQ(search.selected(), 2) << "its line was matched again: still selected";
    EXPECT_EQ(search.first_from(1), 2u);

    store.remove_head(13 + 1 + 2 + 1);  // lines 0 and 1 with their breaks
    search.update(false, -1);
    EXPECT_EQ(all(search), (std::vector<Found>{{2, 1, 3}, {3, 0, 3}}));
    EXPECT_EQ(search.selected(), 0);

    store.remove_head(1);  // "error": the head line loses a character
    search.update(true, -1);
    search.scan(unbounded);
    EXPECT_EQ(all(search), (std::vector<Found>{{2, 0, 3}, {3, 0, 3}}));
    EXPECT_EQ(search.selected(), -1) << "its text moved: the selected match is lost";

    search.select(1);
    // Line numbers go on even after the store was emptied: the empty last line was number 4, and
    // the new text lands in it.
    store.remove_head(store.length());
    store.append("err", 0, 0);
    search.update(false, store.first());
    search.scan(unbounded);
    EXPECT_EQ(all(search), (std::vector<Found>{{4, 0, 3}}));
    EXPECT_EQ(search.selected(), -1) << "trimmed away";
}

TEST(LineSearch, WorksInStepsThatStopAtTheDeadline)
{
    LineStore store;
    for (int i = 0; i < 5; ++i) store.append("hit " + std::to_string(i) + "\n", 0, 0);
    LineSearch search(store);
    search.restart(TextMatcher("hit", false, false));
    int steps = 0;
    // Even with its deadline passed a call handles one line, so a caller that loops always gets
    // ahead. The sixth call takes the empty last line and returns false, which is why steps ends
    // at 5 for six lines.
    while (search.scan(passed)) {
        ++steps;
        EXPECT_EQ(search.count(), static_cast<std::size_t>(steps));
    }
    EXPECT_EQ(steps + 1, store.count()) << "one line a step, the empty last line too";
    EXPECT_EQ(search.count(), 5u);

    // The restart also drops the five matches of the search before it.
    search.restart(TextMatcher("(", true, false));
    EXPECT_FALSE(search.pending()) << "a pattern that does not compile has nothing to do";
    EXPECT_FALSE(search.scan(unbounded));
    EXPECT_EQ(search.count(), 0u);
}

StoredLine line_of(std::string text)
{
    StoredLine l;
    // The units have to be counted before the text is moved away below.
    l.units = utf16_units(text);
    l.runs = {{0, rgb(255, 0, 0)}};
    l.text = std::move(text);
    return l;
}

TEST(LineFilter, MatchesWaitingLinesInStepsAndInOrder)
{
    LineFilter filter;
    // Case is ignored, so "WARN 2" matches the lower-case pattern.
    filter.set_matcher(TextMatcher("err|warn", true, false));
    for (const char* t : {"err 1", "fine", "WARN 2", "err 3"}) filter.take(line_of(t));
    std::vector<std::string> shown;
    const auto show = [&](const LineFilter::Matched& l) { shown.emplace_back(l.text); };
    EXPECT_TRUE(filter.run(passed, show));
    EXPECT_EQ(shown, (std::vector<std::string>{"err 1"})) << "one line a step";
    EXPECT_FALSE(filter.run(unbounded, show));
    EXPECT_EQ(shown, (std::vector<std::string>{"err 1", "WARN 2", "err 3"}));

    // RE2 has no back-references, so this pattern does not compile and the line taken next is
    // dropped at once.
    filter.set_matcher(TextMatcher("(a)\\1", true, false));
    filter.take(line_of("aa"));
    EXPECT_FALSE(filter.pending()) << "nothing can match: nothing waits";
}

TEST(LineFilter, AnOfferedLineIsMatchedInPlaceOnlyWhileNothingWaitsAndTheSliceLasts)
{
    LineFilter filter;
    filter.set_matcher(TextMatcher("err", false, false));
    std::vector<std::string> shown;
    const auto show = [&](const LineFilter::Matched& l) {
        shown.emplace_back(l.text);
        EXPECT_EQ(l.runs.size(), 1u) << "the line's colours come with it";
    };
    filter.offer(line_of("err 1"), unbounded, show);
    filter.offer(line_of("fine"), unbounded, show);
    EXPECT_EQ(shown, (std::vector<std::string>{"err 1"}));
    EXPECT_FALSE(filter.pending()) << "matched where it was";

    // The slice is over: the line waits, a copy of it, and the lines after
    // it wait behind it, slice or no slice.
    StoredLine late = line_of("err 2");
    // The filter has to keep its own copy here, because the caller may reuse the line, as the next
    // statement does.
    filter.offer(late, passed, show);
    late.text = "changed at the source";
    // There is time left, but matching this line at once would show it before "err 2", which still
    // waits.
    filter.offer(line_of("err 3"), unbounded, show);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(filter.run(unbounded, show));
    EXPECT_EQ(shown, (std::vector<std::string>{"err 1", "err 2", "err 3"}));
}

TEST(LineFilter, TheOldestWaitingLinesGoPastTheBound)
{
    LineFilter filter;
    filter.set_matcher(TextMatcher("x", false, false));
    // Each line has quarter - 1 units. Four of them fit within the bound and the fifth goes past
    // it, so just the oldest, "a", is dropped. Each line holds an x and would match, so a missing
    // letter can only come from the bound.
    const int quarter = LineFilter::max_waiting / 4;
    for (char c : std::string("abcde")) filter.take(line_of(std::string(1, c) + std::string(quarter - 2, 'x')));
    std::string firsts;
    filter.run(unbounded, [&](const LineFilter::Matched& l) { firsts += l.text[0]; });
    EXPECT_EQ(firsts, "bcde");
}
}  // namespace
