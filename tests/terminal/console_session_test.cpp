// What the window side hands a console: the top bar read at the press, the
// download asked for, and the module's output that a configuration chain
// kept for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "terminal/waiting_bytes.h"
#include "terminal/console_session.h"

namespace {

// Each pass ticks one box in a fresh window and expects only the field paired with it to be true,
// so two boxes wired to each other's fields would fail.
TEST(ConsoleSettings, EveryBoxOfTheTopBarIsReadAtThePress)
{
    struct Case {
        int box;
        bool ConsoleSettings::*field;
    };
    const Case cases[] = {
        {idc::reset_rts, &ConsoleSettings::clear_dtr_rts}, {idc::save_log, &ConsoleSettings::save_log},
        {idc::append_log, &ConsoleSettings::append_log},   {idc::colour_log, &ConsoleSettings::colour_log},
        {idc::hex_show, &ConsoleSettings::hex_show},        {idc::hex_send, &ConsoleSettings::hex_send},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        HeadlessWindow window;
        window.port_list_add(idc::port_list, "COM7", "");
        window.port_list_select_first(idc::port_list);
        window.set_check(c.box, BST_CHECKED);
        const ConsoleSettings s = read_console_settings(window, {38400, 921600});
        EXPECT_EQ(s.port, "COM7");
        EXPECT_EQ(s.rates.com_bdrate, 38400);
        EXPECT_EQ(s.rates.xcom_bdrate, 921600);
        for (const Case& other : cases) EXPECT_EQ(s.*other.field, other.box == c.box) << other.box;
        // Ticked later, the box is the next press's.
        window.set_check(c.box, 0);
        EXPECT_TRUE(s.*c.field);
    }
}

TEST(ConsoleSession, TheSessionOfAPortKnowsItsNumberAndItsShareTheSwitches)
{
    ConsoleSettings settings;
    // Three digits show that the whole tail of the name is read: stopping after one digit would
    // give 1, after two 10.
    settings.port = "COM101";
    settings.hex_send = true;
    settings.colour_log = true;
    settings.rates.com_bdrate = 9600;
    ConsoleSession session(settings);
    EXPECT_EQ(session.comnum, 101);
    EXPECT_EQ(session.share->comnum, 101);
    EXPECT_EQ(session.com_bdrate, 9600);
    const ConsoleSwitches& now = session.share->switches;
    EXPECT_TRUE(now.hex_send);
    EXPECT_TRUE(now.colour_log);
    EXPECT_FALSE(now.save_log);
    EXPECT_EQ(session.share->comused, 1) << "a session runs until it is told to close";
    ConsoleFront front;
    front.share = session.share;
    EXPECT_EQ(front.open_link(), nullptr) << "no command goes to a port that is not open yet";
    // Descriptor 0 has to count as open. Testing it for non-zero would confuse it with a port that
    // is not open.
    session.share->link.fd = 0;
    EXPECT_EQ(front.open_link(), &session.share->link);
    // Puts back a negative descriptor, so that nothing run at the end of the session can take the
    // made-up 0 for a port it opened.
    session.share->link.fd = -1;
}

TEST(ConsoleFront, EachSwitchReachesTheRunningConsoleAndNoOtherControlDoes)
{
    ConsoleFront front;
    // No share is set, so there is nowhere to store the value. The result tells that the control
    // is a switch, not that a console received it.
    EXPECT_TRUE(front.switch_changed(idc::save_log, true)) << "a switch before any console is no fault";
    front.share = std::make_shared<ConsoleShare>(3, false);
    for (int id : console_switch_ids) {
        SCOPED_TRACE(id);
        std::atomic<bool>* word = front.share->switches.word_of(id);
        ASSERT_NE(word, nullptr);
        EXPECT_TRUE(front.switch_changed(id, true));
        EXPECT_TRUE(*word);
        for (int other : console_switch_ids)
            if (other != id) EXPECT_FALSE(*front.share->switches.word_of(other)) << other;
        // Switched off again before the next id, because the inner loop expects all the other
        // switches to be off.
        EXPECT_TRUE(front.switch_changed(id, false));
        EXPECT_FALSE(*word);
    }
    EXPECT_TRUE(front.switch_changed(idc::hex_send, true));
    EXPECT_TRUE(front.hexsend());
    EXPECT_FALSE(front.switch_changed(idc::reset_rts, true)) << "the reset box is the next open's";
    EXPECT_FALSE(front.switch_changed(idc::open_port, true));
}

TEST(ConsoleShare, OneDownloadIsAskedForAtATime)
{
    ConsoleShare share(1, false);
    std::vector<int> ran;
    // Builds a download that only notes its number. The number is copied, since the inner function
    // outlives this call; the list is shared by reference, so all the downloads write to the same
    // one.
    auto download = [&ran](int n) {
        return [&ran, n](Window&, const ConsoleLoan&) {
            ran.push_back(n);
            return DownloadReturn{};
        };
    };
    EXPECT_FALSE(share.take_download()) << "none asked for";
    EXPECT_TRUE(share.ask_download(download(1)));
    EXPECT_EQ(share.entryupd, 1);
    EXPECT_FALSE(share.ask_download(download(2))) << "a second press while one is asked for";
    HeadlessWindow window;
    ConsoleDownload taken = share.take_download();
    ASSERT_TRUE(taken);
    taken(window, {share.link, 1, 115200, share.entryupd});
    EXPECT_FALSE(share.take_download()) << "taken once";
    EXPECT_FALSE(share.ask_download(download(3))) << "nor while it runs";
    // Taking the download left entryupd set, which is why the third request was refused. Clearing
    // it here plays the end of the run and opens the way for the fourth.
    share.entryupd = 0;
    EXPECT_TRUE(share.ask_download(download(4)));
    share.take_download()(window, {share.link, 1, 115200, share.entryupd});
    // Refused requests must be dropped, not queued: 2 and 3 do not run even after the way is free
    // again.
    EXPECT_EQ(ran, (std::vector<int>{1, 4}));
}

TEST(WaitingBytes, KeepsTheBytesInOrderUpToItsLimit)
{
    // Two bytes short of the limit, so the next three-byte piece is cut in the middle: "ab" fits,
    // "c" is lost, and the "d" added after it finds no room.
    const std::string almost(WaitingBytes::limit - 2, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> added;
        std::string kept;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"in order", {"boot\r\n", "", "ready\r\n"}, "boot\r\nready\r\n"},
        {"up to the limit", {almost, "abc", "d"}, almost + "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaitingBytes output;
        // The pieces are added without a take between them, so the limit applies to their sum and
        // not to each piece.
        for (const std::string& bytes : c.added) output.add(bytes);
        EXPECT_EQ(output.take(), c.kept);
        EXPECT_EQ(output.take(), "") << "taken once";
        output.add("next");
        EXPECT_EQ(output.take(), "next") << "room again once taken";
    }
}
}  // namespace
