// The command line's kept lines and their backward search as plain logic, and
// the history file: what is kept, the bound, the file written and read back,
// and files that are not trusted.
#include "terminal/command_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/conf/key_file_fixture.h"

namespace {

// Checks the kept command lines at three levels: the list in memory with its rules and bound, the
// text and file that carry it to the next run, and the search through it. Lists are built by
// made_of from oldest to newest and read back by lines_of from age 0, the newest, so an expected
// list runs opposite to the added one. The file cases work in the fixture's folder and catch
// standard error, because a load reports a bad file there and still returns a usable, empty list.
// The search cases drive one HistorySearch step by step and compare its match, query and failing
// state.
std::vector<std::string> lines_of(const RecentCommands& recent)
{
    std::vector<std::string> lines;
    for (std::size_t age = 0; age < recent.size(); ++age) lines.push_back(recent.at(age));
    return lines;
}

// The result of add is dropped on purpose: a refused line simply leaves no trace, so a case states
// a refusal by its absence from the expected list.
RecentCommands made_of(const std::vector<std::string>& added)
{
    RecentCommands recent;
    for (const std::string& line : added) recent.add(line);
    return recent;
}

const std::string heading = "# quellport command history, oldest first\n";

TEST(RecentCommands, KeepsEachLineOnceAgainstItsNeighbour)
{
    struct Case {
        const char* name;
        std::vector<std::string> added;
        std::vector<std::string> kept;  // newest first
    };
    // The bound is inclusive: line_max characters are kept, one more and the line is dropped
    // whole, not shortened.
    const std::string longest(RecentCommands::line_max, 'x');
    // Only an equal direct neighbour is dropped, so AT, AT+RST, AT stays three lines. A line with
    // a control character is refused as a whole: if it were split or trimmed, the AT+QMAC case
    // would leave further entries. The zero byte needs the explicit length 3, as a plain literal
    // would end before it.
    const Case cases[] = {
        {"newest first", {"AT", "AT+RST", "AT+GMR"}, {"AT+GMR", "AT+RST", "AT"}},
        {"neighbours once", {"AT", "AT", "AT+RST", "AT+RST", "AT+RST"}, {"AT+RST", "AT"}},
        {"equal but apart", {"AT", "AT+RST", "AT"}, {"AT", "AT+RST", "AT"}},
        {"special commands and hex text", {"__vantor__:combdrate:9600", "41 54 0d"}, {"41 54 0d", "__vantor__:combdrate:9600"}},
        {"case matters", {"at", "AT"}, {"AT", "at"}},
        {"empty line", {"AT", ""}, {"AT"}},
        {"pasted lines", {"AT", "AT\nAT+RST"}, {"AT"}},
        {"a carriage return is no part of one command", {"AT", "AT+QMAC=?\rAT+RSTF", "AT\r"}, {"AT"}},
        {"other control characters", {"AT", "AT\t+RST", std::string("AT\0", 3), "AT\x7f", "AT\x1b[2J"}, {"AT"}},
        {"longest line", {longest}, {longest}},
        {"longer than the command line", {longest + "x"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines_of(made_of(c.added)), c.kept);
    }
}

TEST(RecentCommands, HoldsTheLastHundred)
{
    RecentCommands recent;
    // Each line differs from the one before, so add reports true even when the list is full and
    // the oldest has to go. After 0 to 149 the hundred left are 50 to 149, with 149 at age 0 and
    // 50 at age 99.
    for (int i = 0; i < 150; ++i) EXPECT_TRUE(recent.add("AT+N=" + std::to_string(i)));
    ASSERT_EQ(recent.size(), RecentCommands::capacity);
    EXPECT_EQ(recent.at(0), "AT+N=149");
    EXPECT_EQ(recent.at(99), "AT+N=50");
    // A refused repeat must not push out the oldest line either, so the size stays as it was.
    EXPECT_FALSE(recent.add("AT+N=149"));
    EXPECT_EQ(recent.size(), 100u);
}

TEST(RecentCommands, FileTextReadsBackAsTheSameLines)
{
    // The last line is made of # characters, as the heading begins with one: past the first line,
    // # has to be read as part of a command and not as a remark.
    const std::vector<std::string> added = {"AT", "__vantor__:codepage:utf8", "41 54", "AT+SSID=你好",
                                            std::string(RecentCommands::line_max, '#')};
    const RecentCommands recent = made_of(added);
    const std::string text = recent.file_text();
    // The file runs opposite to at(): AT was added first, so it follows the heading although it
    // has the highest age. The 3 covers "AT" and its line feed.
    EXPECT_EQ(text.substr(0, heading.size() + 3), heading + "AT\n") << "oldest first, after the heading";
    std::string why;
    std::optional<RecentCommands> back = RecentCommands::from_file_text(text, why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(lines_of(*back), lines_of(recent));
    EXPECT_EQ(why, "");

    // Without lines the heading is still written, and the heading alone reads back as an empty
    // history, not as a damaged one.
    const RecentCommands empty;
    EXPECT_EQ(empty.file_text(), heading);
    back = RecentCommands::from_file_text(heading, why);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 0u);
}

TEST(RecentCommands, TextsItCannotHaveWrittenAreRefusedWhole)
{
    std::string hundred_and_one;
    for (int i = 0; i <= 100; ++i) hundred_and_one += "AT+N=" + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        std::string text;
        const char* why;  // a part of the reason
    };
    // One bad line costs the good ones before it too. A repeated neighbour is refused here because
    // add would never have kept it. The last text has neither a line feed nor a permitted length,
    // yet the size is the reason expected for it.
    const Case cases[] = {
        {"no heading", "AT\nAT+RST\n", "heading"},
        {"another program's file", "# notes\nAT\n", "heading"},
        {"cut off", heading + "AT\nAT+R", "cut off"},
        {"empty line", heading + "AT\n\nAT+RST\n", "line 3"},
        {"neighbours", heading + "AT\nAT\n", "line 3"},
        {"zero byte", heading + "AT\nA" + std::string(1, '\0') + "T\n", "line 3 holds a control character"},
        {"two commands in one line", heading + "AT\nAT+QMAC=?\rAT+RSTF\n", "line 3 holds a control character"},
        {"an escape sequence", heading + "AT\x1b]0;x\x07\n", "line 2 holds a control character"},
        {"line too long", heading + std::string(RecentCommands::line_max + 1, 'x') + "\n", "line 2"},
        {"more than the history keeps", heading + hundred_and_one, "line 102"},
        {"far too large", heading + std::string(200000, 'x'), "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(RecentCommands::from_file_text(c.text, why));
        // Looks for a part of the reason, so its wording may change around the line number or the
        // key word.
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// GoogleTest builds a new fixture object for each test, so no history file is carried from one
// case to the next.
class HistoryFile : public testing::Test {
protected:
    std::string path() const { return folder.file("quellport.history"); }
    // Loads the file and what the load said on standard error.
    RecentCommands load(std::string& said)
    {
        // The capture has to start before the load and end right after it, or the message would go
        // to the test's own output and said would miss it.
        testing::internal::CaptureStderr();
        RecentCommands recent = load_recent_commands(path().c_str());
        said = testing::internal::GetCapturedStderr();
        return recent;
    }
    TempFolder folder;
};

TEST_F(HistoryFile, SavedLinesComeBackInTheNextRun)
{
    const RecentCommands recent = made_of({"AT+RST", "41 54", "__vantor__:combdrate:921600"});
    ASSERT_EQ(save_recent_commands(path().c_str(), recent), 0);
    struct stat info;
    ASSERT_EQ(::stat(path().c_str(), &info), 0);
    // st_mode holds the file type as well, so the mask leaves just the permission bits to compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the lines may hold passwords";
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"quellport.history"}) << "no temporary file is left";

    std::string said;
    EXPECT_EQ(lines_of(load(said)), lines_of(recent));
    EXPECT_EQ(said, "");
}

TEST_F(HistoryFile, MissingFileIsAnEmptyHistory)
{
    std::string said;
    // A missing file is the normal state of a first run, so unlike a damaged one it is passed over
    // in silence.
    EXPECT_EQ(load(said).size(), 0u);
    EXPECT_EQ(said, "");
}

TEST_F(HistoryFile, DamagedFileIsIgnoredAndReplacedByTheNextSave)
{
    // The last line has no line feed. AT before it is whole, but it must not be loaded either.
    write_file(path(), heading + "AT\nAT+R");
    std::string said;
    RecentCommands recent = load(said);
    EXPECT_EQ(recent.size(), 0u) << "no line of a damaged file is trusted";
    EXPECT_NE(said.find("command history " + path() + ": the last line is cut off; ignored"), std::string::npos)
        << said;
    recent.add("AT+GMR");
    ASSERT_EQ(save_recent_commands(path().c_str(), recent), 0);
    // The save writes the file anew from the list: neither AT nor the cut AT+R of the damaged file
    // may survive in it.
    EXPECT_EQ(read_file(path()), heading + "AT+GMR\n");
}

TEST_F(HistoryFile, OnlyARegularFileIsRead)
{
    // A FIFO under the name would hold a plain open until someone writes.
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
    std::string said;
    EXPECT_EQ(load(said).size(), 0u);
    EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
    // The same name is used again for a folder, and mkdir would fail while the FIFO is there.
    ASSERT_EQ(::unlink(path().c_str()), 0);
    ASSERT_EQ(::mkdir(path().c_str(), 0700), 0);
    EXPECT_EQ(load(said).size(), 0u);
    EXPECT_NE(said.find("ignored"), std::string::npos) << said;
}

TEST_F(HistoryFile, FailedSaveIsSaidAndLeavesNoFile)
{
    // The folder "gone" is never made, so the save fails with ENOENT. The empty listing below
    // shows that it made neither the folder nor a temporary file on the way.
    const std::string inside = folder.file("gone") + "/quellport.history";
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_recent_commands(inside.c_str(), made_of({"AT"})), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("command history " + inside + ": not saved: No such file or directory"), std::string::npos)
        << said;
    EXPECT_TRUE(folder.entries().empty());
}

TEST(HistorySearch, NarrowsAndGoesBackLikeAShell)
{
    // Newest first: AT+CWJAP, AT+RST, AT+CWMODE, AT+GMR, AT+CWLAP.
    const RecentCommands recent = made_of({"AT+CWLAP", "AT+GMR", "AT+CWMODE", "AT+RST", "AT+CWJAP"});
    // One key press and the state expected after it. No match and failing are separate: a fresh
    // search has no match without failing, and a failed one may still show its last match.
    struct Step {
        char action;  // r: Ctrl+R, t: type, e: erase
        const char* typed;
        const char* shown;  // nullptr: no match yet
        bool failing;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // For CW, going back passes over AT+RST and AT+GMR: AT+CWJAP, AT+CWMODE, AT+CWLAP, then
    // failing with AT+CWLAP still shown. In the erase case the query goes GMRX, GMR, GM, G and
    // empty, and the empty query shows no match again.
    const Case cases[] = {
        {"start shows nothing yet", {{'r', "", nullptr, false}}},
        {"typing narrows from the newest",
         {{'r', "", nullptr, false}, {'t', "C", "AT+CWJAP", false}, {'t', "WM", "AT+CWMODE", false}}},
        {"again goes older, then fails at the oldest",
         {{'r', "", nullptr, false},
          {'t', "CW", "AT+CWJAP", false},
          {'r', "", "AT+CWMODE", false},
          {'r', "", "AT+CWLAP", false},
          {'r', "", "AT+CWLAP", true}}},
        {"no match keeps the last match shown",
         {{'r', "", nullptr, false}, {'t', "R", "AT+RST", false}, {'t', "X", "AT+RST", true}}},
        {"erase searches again from the newest",
         {{'r', "", nullptr, false},
          {'t', "GMR", "AT+GMR", false},
          {'t', "X", "AT+GMR", true},
          {'e', "", "AT+GMR", false},
          {'e', "", "AT+GMR", false},
          {'e', "", "AT+GMR", false},
          {'e', "", nullptr, false}}},
        {"nothing to find", {{'r', "", nullptr, false}, {'t', "ZZ", nullptr, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistorySearch search(recent);
        for (const Step& s : c.steps) {
            // again both starts a search and steps to an older match, so each case begins with r.
            if (s.action == 'r') search.again();
            if (s.action == 't') search.type(s.typed);
            if (s.action == 'e') search.erase();
            SCOPED_TRACE(std::string("after ") + s.action + " query " + search.query());
            EXPECT_TRUE(search.active());
            EXPECT_EQ(search.match().has_value(), s.shown != nullptr);
            if (s.shown) {
                // value_or turns a missing match into a failed comparison instead of an exception
                // that would end the test.
                EXPECT_EQ(search.match().value_or(""), s.shown);
            }
            EXPECT_EQ(search.failing(), s.failing);
        }
    }
}

TEST(HistorySearch, AgainWithNothingTypedTakesUpTheLastSearch)
{
    const RecentCommands recent = made_of({"AT+GMR", "AT+RST", "AT"});
    HistorySearch search(recent);
    search.again();
    search.type("GM");
    search.stop();
    EXPECT_FALSE(search.active());
    EXPECT_FALSE(search.match());
    // The first again only opens an empty search. The second finds nothing typed, brings back GM
    // from before the stop and searches with it at once.
    search.again();
    EXPECT_EQ(search.query(), "") << "a new search starts empty";
    search.again();
    EXPECT_EQ(search.query(), "GM");
    EXPECT_EQ(search.match(), "AT+GMR");
}

TEST(HistorySearch, EraseTakesAWholeCharacter)
{
    const RecentCommands recent = made_of({"AT+SSID=你好", "AT+SSID=你"});
    HistorySearch search(recent);
    search.again();
    // Each of the two characters takes three bytes in UTF-8, so erase must cut the query from six
    // bytes to three. The shorter query fits both lines, and the newer one has to win.
    search.type("你好");
    EXPECT_EQ(search.match(), "AT+SSID=你好");
    search.erase();
    EXPECT_EQ(search.query(), "你");
    EXPECT_EQ(search.match(), "AT+SSID=你");
}

}  // namespace
