// Closing the window ends the process cleanly while workers still run, and
// "quellport flash" runs without any display.
#include <gtest/gtest.h>

#include "program_run.h"

namespace {
TEST(Closing, WindowClosedWhileWorkersCallItEndsTheProcessCleanly)
{
    auto env = base_env();
    env.push_back("QT_QPA_PLATFORM=offscreen");
    const Outcome out = run({CLOSE_CHILD}, env);
    EXPECT_TRUE(out.exited) << out.err;
    EXPECT_EQ(out.status, 0) << out.err;
}

TEST(Closing, FlashSubcommandNeedsNoDisplay)
{
    const Outcome out = run({QUELLPORT_BIN, "flash"}, base_env());  // no DISPLAY, no platform
    EXPECT_TRUE(out.exited) << out.err;
    EXPECT_EQ(out.err.find("qt.qpa"), std::string::npos) << out.err;
}
}  // namespace
