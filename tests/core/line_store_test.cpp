// The log view's line store: line breaks and lengths as the rich edit
// counted them (UTF-16 units), head trims with their colours, the bound on
// its own size, positions across wide characters, and the lines handed on
// as they come complete.
#include <gtest/gtest.h>

#include "core/line_store.h"

namespace {
TEST(LineStore, LineBreaksAndLengthsAreThoseOfTheRichEdit)
{
    struct Case {
        std::vector<std::string> appends;
        std::string text;
        int length;
    };
    const Case cases[] = {
        {{"ab\r\ncd"}, "ab\ncd", 5},
        {{"a\rb"}, "a\nb", 3},
        {{"a\r", "\nb"}, "a\n\nb", 4},  // CR LF across two appends: two breaks
        {{"\r\n\r\n", "x"}, "\n\nx", 3},
        {{"\xF0\x9F\x98\x80x"}, "\xF0\x9F\x98\x80x", 3},  // outside the BMP: two units
        {{"中文\n", "尾"}, "中文\n尾", 4},
        {{"tab\there"}, "tab\there", 8},
        {{"a\n", "", "b"}, "a\nb", 3},
        {{"p\xE2\x80\xA9q"}, "p\nq", 3},  // U+2029
        {{""}, "", 0},
    };
    for (const Case& c : cases) {
        LineStore store;
        for (const std::string& a : c.appends) store.append(a, 0, 0);
        EXPECT_EQ(store.plain_text(), c.text) << c.text;
        EXPECT_EQ(store.length(), c.length) << c.text;
    }
}

TEST(LineStore, TrimHeadRemovesAtLeastCountAndAtLeastTheExcessColoursKept)
{
    struct Case {
        int limit, count;
        std::string left;
        Rgb first_colour;
    };
    // "red\n" red, "blue" blue, "\nblack" black: 15 characters.
    const Case cases[] = {
        {15, 100, "red\nblue\nblack", rgb(255, 0, 0)},  // not over the limit: nothing
        {10, 2, "blue\nblack", rgb(0, 0, 255)},          // the excess, 5
        {13, 6, "ue\nblack", rgb(0, 0, 255)},            // count, 6
        {0, 100, "", 0},
    };
    for (const Case& c : cases) {
        LineStore store;
        store.append("red\n", rgb(255, 0, 0), 0);
        store.append("blue", rgb(0, 0, 255), 0);
        store.append("\nblack", rgb(0, 0, 0), 0);
        store.trim_head(c.limit, c.count);
        EXPECT_EQ(store.plain_text(), c.left) << c.limit << " " << c.count;
        EXPECT_EQ(store.length(), static_cast<int>(c.left.size()));
        if (!c.left.empty()) {
            EXPECT_EQ(store.colour_at(0, 1), c.first_colour) << c.limit << " " << c.count;
            EXPECT_EQ(store.colour_at(static_cast<int>(c.left.size()) - 1, 1), rgb(0, 0, 0));
        }
    }
    LineStore store;
    store.append("\xF0\x9F\x98\x80" "ab", 0, 0);
    const LineStore::HeadCut cut = store.remove_head(1);
    EXPECT_EQ(store.plain_text(), "ab") << "never half a character";
    EXPECT_EQ(cut.columns, 2);
}

TEST(LineStore, HoldsItsOwnTextBounded)
{
    const std::string block = std::string(1023, 'x') + "\n";
    std::string chunk;
    for (int i = 0; i < 64; ++i) chunk += block;
    LineStore store;
    for (int i = 0; i < 80; ++i) store.append(chunk, 0, 0);  // 5 M characters
    EXPECT_LE(store.length(), LineStore::default_max_units);
    EXPECT_GT(store.length(), LineStore::default_max_units - 1024);
    const std::string text = store.plain_text();
    EXPECT_EQ(text.substr(text.size() - 1024), std::string(1023, 'x') + "\n");
}

TEST(LineStore, PositionsCountUnitsAndStepOverWholeCharacters)
{
    LineStore store;
    store.append("a\xF0\x9F\x98\x80" "b\n中文x", 0, 0);  // "a😀b" (4 units), "中文x"
    EXPECT_EQ(store.pos_of(3), (TextPos{0, 3}));
    EXPECT_EQ(store.pos_of(5), (TextPos{1, 0}));
    EXPECT_EQ(store.pos_of(99), store.end());
    EXPECT_EQ(store.next_char({0, 1}), (TextPos{0, 3})) << "the surrogate pair is one step";
    EXPECT_EQ(store.previous_char({0, 3}), (TextPos{0, 1}));
    EXPECT_EQ(store.next_char({0, 4}), (TextPos{1, 0})) << "over the line break";
    EXPECT_EQ(store.previous_char({1, 0}), (TextPos{0, 4}));
    EXPECT_EQ(store.text({0, 1}, {1, 2}), "\xF0\x9F\x98\x80" "b\n中文");
    EXPECT_EQ(store.clamp({1, 50}), (TextPos{1, 3}));
    EXPECT_EQ(store.clamp({-4, 2}), store.start());

    // A selection follows its text through a head trim, and what was trimmed
    // is gone from it.
    const LineStore::HeadCut cut = store.remove_head(6);  // the first line and "中"
    EXPECT_EQ(store.first(), 1);
    EXPECT_EQ(store.after_cut({1, 2}, cut), (TextPos{1, 1}));
    EXPECT_EQ(store.after_cut({0, 2}, cut), (TextPos{1, 0}));
    EXPECT_EQ(store.plain_text(), "文x");
}

TEST(LineStore, CompletedLinesAreHandedOnWithTheirRunsAndArrival)
{
    LineStore store;
    std::vector<StoredLine> done;
    const auto take = [&](const StoredLine& l) { done.push_back(l); };
    store.append("ok 1\nER", rgb(0, 0, 255), 10, take);
    store.append("R in two", rgb(0, 255, 0), 20, take);
    EXPECT_EQ(done.size(), 1u) << "the unfinished line waits";
    store.append(" reads\n\n", rgb(0, 0, 255), 30, take);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[1].text, "ERR in two reads");
    EXPECT_EQ(done[1].arrival, 10) << "the time of its first character";
    EXPECT_EQ(done[2].arrival, 30) << "an empty line: the time of its break";
    ASSERT_EQ(done[1].runs.size(), 3u);
    EXPECT_EQ(done[1].runs[1].start, 2);
    EXPECT_EQ(done[1].runs[1].colour, rgb(0, 255, 0));

    // Its copy in another store keeps the colours.
    LineStore copy;
    copy.append_line(done[1].text, done[1].runs, 40);
    EXPECT_EQ(copy.plain_text(), "ERR in two reads\n");
    EXPECT_EQ(copy.colour_at(0, 1), rgb(0, 0, 255));
    EXPECT_EQ(copy.colour_at(3, 1), rgb(0, 255, 0));
    EXPECT_EQ(copy.colour_at(12, 1), rgb(0, 0, 255));
}
}  // namespace
