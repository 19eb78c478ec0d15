/*
 * Runs reset_by_lines against a recorder that logs each line change and pause as text. The two
 * tests compare that log with the full sequence, and with the part of it reached when one of the
 * five changes is refused.
 */
#include "upgrade/line_reset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A pseudo-terminal has no modem lines, so the reset sequence is recorded
// by a line driver of the test's own; it can refuse its n-th change.
class RecordedLines : public ModemLines {
public:
    explicit RecordedLines(int refuse_at = -1) : refuse_at_(refuse_at) {}
    int set_dtr(bool on) override { return change(on ? "DTR+" : "DTR-"); }
    int set_rts(bool on) override { return change(on ? "RTS+" : "RTS-"); }
    void pause_ms(int ms) override { events.push_back("wait " + std::to_string(ms)); }
    std::vector<std::string> events;

private:
    int change(const char* what)
    {
        events.push_back(what);
        // The index is compared before it is raised: 0 refuses the first change, and the default
        // -1 matches none. The refused change is already in the log.
        return changes_++ == refuse_at_ ? -1 : 0;
    }
    int refuse_at_;
    int changes_ = 0;
};

TEST(LineReset, PulsesResetThenReleasesTheBootPin)
{
    RecordedLines lines;
    EXPECT_EQ(reset_by_lines(lines), 0);
    EXPECT_EQ(lines.events, (std::vector<std::string>{"DTR-", "RTS+", "wait 50", "DTR+", "RTS-", "wait 50", "DTR-"}));
}

TEST(LineReset, StopsAtTheFirstRefusedChange)
{
    const std::vector<std::string> full = {"DTR-", "RTS+", "wait 50", "DTR+", "RTS-", "wait 50", "DTR-"};
    // Log lengths with the refused change counted in. Refusing change 2, DTR+, leaves DTR-, RTS+,
    // wait 50 and DTR+, so 4.
    const std::size_t seen_when_refused[] = {1, 2, 4, 5, 7};
    for (int refuse = 0; refuse < 5; ++refuse) {
        RecordedLines lines(refuse);
        EXPECT_EQ(reset_by_lines(lines), -1) << refuse;
        std::vector<std::string> expected(full.begin(), full.begin() + static_cast<long>(seen_when_refused[refuse]));
        EXPECT_EQ(lines.events, expected) << refuse;
    }
}

}  // namespace
