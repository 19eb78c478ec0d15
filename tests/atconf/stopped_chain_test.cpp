// A chain that is stopped while its answer is still on its way, against a
// module that the test plays (tests/atconf/scripted_module.h): the stopped
// run reads that answer itself, so that the next run on the port, opened
// as a headless command opens it, finds nothing of it before its own.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "atconf/at_chain.h"
#include "atconf/reply_fields.h"
#include "serial/terminal_link.h"
#include "serial/terminal_port.h"
#include "tests/atconf/scripted_module.h"
#include "tests/support/pty_port.h"
#include "tests/support/waiting.h"

namespace {
using namespace std::chrono_literals;
using Outcome = ChainResult::Outcome;

constexpr int com = 201;  // ttyACM0
constexpr char mac_answer[] = "+OK=286DCD5A0102\r\n";

struct OneRun {
    ChainResult result;
    std::string reply;    // the last exchange's
    std::string console;  // what the run passed to the console
};

class StoppedChain : public testing::Test {
protected:
    // One run: the port opened, one chain, the port closed. With stop_at,
    // the run is stopped once the module has received that many commands
    // since the run began.
    OneRun run(const std::function<void(AtChain&)>& body, int stop_at = 0, AtBounds bounds = {})
    {
        OneRun out;
        TerminalLink link;
        link.fd = open_terminal_sequence(com, false, 115200);
        EXPECT_GE(link.fd.load(), 0);
        std::atomic<int> running{1};
        AtSettings with;
        with.bounds = bounds;
        with.link = &link;
        with.running = &running;
        with.console = [&out](std::string_view bytes) { out.console.append(bytes); };
        const std::size_t before = module.commands().size();
        std::thread stopper([&] {
            if (stop_at == 0) return;
            EXPECT_TRUE(wait_until([&] { return module.commands().size() >= before + static_cast<std::size_t>(stop_at); }));
            running = 0;
        });
        out.result = run_at_chain(with, Text{}, [&](AtChain& chain) {
            body(chain);
            out.reply = chain.reply();
        });
        stopper.join();
        link.close();
        return out;
    }
    static void read_mode(AtChain& chain) { chain.query("AT+WPRT=?\r\n", shape::number); }
    static void ask_mac(AtChain& chain) { chain.exchange("AT+QMAC\r\n"); }

    PtyPort port{"ttyACM0"};
    ScriptedModule module{port.master()};
};

// The answer is still on its way when the stop comes: in pieces with
// pauses longer than the settle time before a command, or late and whole.
// The stopped run reads it to the end; the next run's free command (whose
// answer no shape can check) gets its own answer, and nothing before it.
TEST_F(StoppedChain, AStoppedRunLeavesNothingForTheNext)
{
    const struct {
        const char* what;
        std::size_t piece;
        std::chrono::milliseconds pause;
        std::chrono::milliseconds delay;
    } cases[] = {
        {"an answer in pieces", 3, 150ms, 0ms},
        {"an answer that comes late", 0, 0ms, 300ms},
        {"a late answer in pieces", 2, 100ms, 200ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        module.set_pieces(c.piece, c.pause);
        module.set_delay(c.delay);
        const OneRun stopped = run(read_mode, 1);
        EXPECT_EQ(stopped.result.outcome, Outcome::stopped);
        EXPECT_EQ(stopped.result.result, at_stopped);
        EXPECT_TRUE(module.idle()) << "the run closed the port with its answer still owed";

        module.set_pieces(0, 0ms);
        module.set_delay(0ms);
        const OneRun next = run(ask_mac);
        EXPECT_EQ(next.result.outcome, Outcome::done);
        EXPECT_EQ(next.reply, mac_answer);
        EXPECT_EQ(next.console, "");
    }
}

// On a line that keeps talking the stopped run reads on no longer than the
// reply bound, showing what came.
TEST_F(StoppedChain, AStopOnALineThatKeepsTalkingIsBounded)
{
    module.set_chatter(20ms);
    AtBounds bounds;
    bounds.reply = 300ms;
    bounds.settle_limit = 100ms;
    const OneRun stopped = run(read_mode, 1, bounds);
    EXPECT_EQ(stopped.result.outcome, Outcome::stopped);
    EXPECT_NE(stopped.console.find(ScriptedModule::own_line), std::string::npos) << stopped.console;
}

// What already waits at the port when a run begins (an answer that came
// after the last run had closed it) goes to the console: the first command
// gets its own answer.
TEST_F(StoppedChain, WhatWaitsBeforeTheFirstCommandIsNoAnswer)
{
    TerminalLink link;
    link.fd = open_terminal_sequence(com, false, 115200);
    ASSERT_GE(link.fd.load(), 0);
    port.send("+OK=0\r\n\r\n");
    ASSERT_TRUE(wait_until([&] {
        int n = 0;
        return ioctl(link.fd, FIONREAD, &n) == 0 && n == 9;
    }));
    std::string console;
    AtSettings with;
    with.link = &link;
    with.console = [&](std::string_view bytes) { console.append(bytes); };
    std::string reply;
    const ChainResult r = run_at_chain(with, Text{}, [&](AtChain& chain) {
        ask_mac(chain);
        reply = chain.reply();
    });
    link.close();
    EXPECT_EQ(r.outcome, Outcome::done);
    EXPECT_EQ(reply, mac_answer);
    EXPECT_EQ(console, "+OK=0\r\n\r\n");
}

}  // namespace
