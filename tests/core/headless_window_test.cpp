// The in-memory window that logic tests and headless sub-commands use.
#include <gtest/gtest.h>

#include <functional>

#include "core/control_ids.h"
#include "core/control_table.h"
#include "core/headless_window.h"

namespace {
using ColourRun = HeadlessWindow::Run;

// Neighbouring appends of one colour merge into a single run, so "ab" and "c" come back as one run
// "abc" of colour 0, the colour of an append that names none. A change of colour starts a new run.
TEST(HeadlessWindow, AppendsKeepColourRunsAndDeleteHeadCountsCharacters)
{
    HeadlessWindow w;
    w.append(idc::log_view, "ab");
    w.append(idc::log_view, "c");
    w.append(idc::log_view, "中文", rgb(255, 0, 0));
    w.append(idc::log_view, "d", rgb(0, 0, 255));
    EXPECT_EQ(w.runs(idc::log_view),
              (std::vector<ColourRun>{{0, "abc"}, {rgb(255, 0, 0), "中文"}, {rgb(0, 0, 255), "d"}}));
    // Characters are counted, not bytes: 3 + 2 + 1 gives 6, although the UTF-8 text is 10 bytes
    // long.
    EXPECT_EQ(w.text_length(idc::log_view), 6);
    // The cut runs across colour runs: 4 characters take "abc" and the first character of the red
    // run. A count of -1, used below, empties the view.
    w.delete_head(idc::log_view, 4);
    EXPECT_EQ(w.text(idc::log_view), "文d");
    w.delete_head(idc::log_view, -1);
    EXPECT_EQ(w.text(idc::log_view), "");
}

TEST(HeadlessWindow, SplitCharacterAndCodePage)
{
    HeadlessWindow w;
    // These are the first two of the three UTF-8 bytes of one character. The window has to hold
    // them until the next append brings the last byte, since a serial read can end anywhere.
    w.append(idc::log_view, "\xE4\xB8");
    w.append(idc::log_view, "\xAD");
    EXPECT_EQ(w.text(idc::log_view), "中");
    // Changing the code page also empties the view; bytes appended afterwards are decoded as
    // GB2312, two per character here.
    ASSERT_TRUE(w.set_code_page(idc::log_view, CodePage::gb2312));
    EXPECT_EQ(w.text(idc::log_view), "");
    w.append(idc::log_view, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(w.text(idc::log_view), "中文");
}

TEST(HeadlessWindow, GetTextNeverSplitsACharacter)
{
    HeadlessWindow w;
    w.set_text(idc::status, "就绪!");
    char out[8];
    // The size includes the terminating zero, so 5 leaves room for 4 bytes. The first character
    // takes 3 and the second would need 6, so 3 is returned. With size 8, the 3 + 3 + 1 bytes and
    // the zero fit exactly.
    EXPECT_EQ(w.get_text(idc::status, out, 5), 3);
    EXPECT_STREQ(out, "就");
    EXPECT_EQ(w.get_text(idc::status, out, 8), 7);
    EXPECT_STREQ(out, "就绪!");
}

TEST(HeadlessWindow, PortListSortedWithToolTipOfTheSelectedEntry)
{
    HeadlessWindow w;
    // Added in the reverse of the expected order. Names sort as text, so "COM101" precedes "COM3"
    // because '1' is less than '3', and each device path must stay with its name for the tool tip
    // to match.
    w.port_list_add(idc::port_list, "COM3", "/dev/ttyS2");
    w.port_list_add(idc::port_list, "COM101", "/dev/ttyUSB0");
    w.port_list_select_first(idc::port_list);
    EXPECT_EQ(w.port_entries(idc::port_list), (std::vector<std::string>{"COM101", "COM3"}));
    EXPECT_EQ(w.text(idc::port_list), "COM101");
    EXPECT_EQ(w.port_tool_tip(idc::port_list), "/dev/ttyUSB0");
    w.port_list_reset(idc::port_list);
    EXPECT_EQ(w.text(idc::port_list), "");
}

TEST(HeadlessWindow, MessageBoxesAndChecksAreRecorded)
{
    HeadlessWindow w;
    std::string seen;
    w.on_message_box = [&](const std::string& t) { seen = t; };
    w.message_box("串口选择不正确！");
    EXPECT_EQ(seen, "串口选择不正确！");
    EXPECT_EQ(w.message_boxes(), (std::vector<std::string>{"串口选择不正确！"}));
    // The state is not kept as given: 5 reads back as BST_CHECKED.
    w.set_check(idc::save_log, 5);
    EXPECT_EQ(w.check_state(idc::save_log), BST_CHECKED);
    w.enable(idc::open_port, false);
    EXPECT_FALSE(w.is_enabled(idc::open_port));
}

TEST(HeadlessWindow, HoldsTheControlsOfTheTableWithTheirCaptionsInItsLanguage)
{
    for (Language language : {Language::zh, Language::en}) {
        HeadlessWindow w(language);
        for (const ControlRow& c : main_dialog_controls()) EXPECT_EQ(w.text(c.id), c.caption.in(language)) << c.id;
    }
    // The loop takes its expected captions from the table itself, so these two literals pin the
    // actual wording, and the first also shows that Chinese is the default language.
    EXPECT_EQ(HeadlessWindow().text(idc::open_port), "打开串口");
    EXPECT_EQ(HeadlessWindow(Language::en).text(idc::open_port), "Open");
}

// What the Qt dialog does with an operation that does not fit the kind of
// control: nothing.
TEST(HeadlessWindow, OperationsThatDoNotFitTheKindChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void(HeadlessWindow&)> act;
        // Queries whatever act would have altered. The code page case checks the refusal inside
        // act instead, so its query simply returns true.
        std::function<bool(HeadlessWindow&)> unchanged;
    };
    const Case cases[] = {
        {"tick a button", [](HeadlessWindow& w) { w.set_check(idc::open_port, BST_CHECKED); },
         [](HeadlessWindow& w) { return w.check_state(idc::open_port) == 0; }},
        {"tick a label", [](HeadlessWindow& w) { w.set_check(idc::status, BST_CHECKED); },
         [](HeadlessWindow& w) { return w.check_state(idc::status) == 0; }},
        {"append to an edit", [](HeadlessWindow& w) { w.append(idc::sta_ssid, "x"); },
         [](HeadlessWindow& w) { return w.text(idc::sta_ssid).empty(); }},
        {"empty a label's head", [](HeadlessWindow& w) { w.delete_head(idc::open_port, -1); },
         [](HeadlessWindow& w) { return w.text(idc::open_port) == "打开串口"; }},
        {"scroll a label", [](HeadlessWindow& w) { w.scroll_to_end(idc::status); },
         [](HeadlessWindow& w) { return w.scroll_count(idc::status) == 0; }},
        {"code page of an edit", [](HeadlessWindow& w) { EXPECT_FALSE(w.set_code_page(idc::sta_ssid, CodePage::gb2312)); },
         [](HeadlessWindow&) { return true; }},
        {"port list of a button", [](HeadlessWindow& w) { w.port_list_add(idc::open_port, "COM1", "/dev/ttyS0"); },
         [](HeadlessWindow& w) { return w.port_entries(idc::open_port).empty() && w.text(idc::open_port) == "打开串口"; }},
        {"text of the port list", [](HeadlessWindow& w) { w.set_text(idc::port_list, "COM9"); },
         [](HeadlessWindow& w) { return w.text(idc::port_list).empty(); }},
        {"selection in a button", [](HeadlessWindow& w) { w.set_selection(idc::open_port, -1, -1); },
         [](HeadlessWindow& w) { return w.selection_start(idc::open_port) == 0; }},
    };
    for (const Case& c : cases) {
        // A new window for each case, so a change made by one operation cannot show up in the next
        // check.
        HeadlessWindow w;
        c.act(w);
        EXPECT_TRUE(c.unchanged(w)) << c.what;
    }
}

// A number that is no control is a fault of the caller: the window stops
// the program and names the number and the operation.
TEST(HeadlessWindowDeathTest, RefusesANumberThatIsNoControl)
{
    // This style runs the test binary again for each death check instead of continuing in a bare
    // fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HeadlessWindow w;
    char out[8];
    struct Case {
        // The name expected in the message, which can differ from the method called: get_text is
        // reported as "text".
        const char* operation;
        int id;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"set_text", 40130, [&] { w.set_text(40130, "x"); }},
        {"text", 39999, [&] { w.text(39999); }},
        {"text", 40131, [&] { w.get_text(40131, out, sizeof out); }},
        {"check_state", 41011, [&] { w.check_state(41011); }},
        {"append", -1, [&] { w.append(-1, "x"); }},
        {"port_list_add", 1, [&] { w.port_list_add(1, "COM1", "/dev/ttyS0"); }},
        {"set_focus", 40200, [&] { w.set_focus(40200); }},
    };
    for (const Case& c : cases) {
        // A regular expression searched for in the standard error of the dying process, for
        // example "append.*: -1 is no control". The ".*" allows further text between operation and
        // number.
        const std::string says = std::string(c.operation) + ".*: " + std::to_string(c.id) + " is no control";
        // The call runs in a child process, so its end leaves this test and w intact for the next
        // case.
        EXPECT_DEATH(c.call(), says) << c.operation;
    }
}
}  // namespace
