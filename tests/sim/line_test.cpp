// The line itself: console output, pacing and an adapter that vanishes.
#include "tests/sim/test_line.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace simtest {
namespace {

// Checks the simulated line itself: the form of the console output, the timing of a paced line,
// the links that name a simulator, and an adapter that vanishes. The console tests gather text
// until there is enough or a deadline passes, cut it with crlf_lines() and count lines with
// has_keyword(). That function finds its words anywhere and in any case, so "terrain" would match
// "err". The paced tests compare byte counts with elapsed time, at ten bits on the line per byte.
bool has_keyword(const std::string& line)
{
    std::string lower = line;
    // The lambda takes unsigned char because tolower() is undefined for negative values, which a
    // plain char above 0x7F can be.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"fatal", "error", "fail", "err", "warn"}) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

// Splits text into its CR LF lines; a last line without CR LF is dropped.
std::vector<std::string> crlf_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    // Goes on behind both end characters: "a\r\nb" gives only "a", and two line ends in a row give
    // an empty line.
    for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end - pos));
    return lines;
}

class Line : public SimFixture {};

TEST_F(Line, LogLinesCarryCrLfColoursAndKeywords)
{
    qpsim::Options options;
    options.log_rate = 200;
    launch(options);
    const std::string banner = boot_firmware();
    ASSERT_FALSE(banner.empty());
    std::string text;
    const auto end = Clock::now() + 10s;
    // Splits the whole text anew after each read, since a read may end in the middle of a line or
    // between CR and LF.
    while (crlf_lines(text).size() < 40 && Clock::now() < end)
        text += line_.read_for(50ms);
    const std::vector<std::string> lines = crlf_lines(text);
    ASSERT_GE(lines.size(), 40u);
    // No bare LF and no CR without its LF.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        // A lone LF fails at the byte before it, a lone CR at its own place. A CR at the very end
        // is not looked at, as its LF may not have been read yet.
        EXPECT_EQ(text[i] == '\r', text[i + 1] == '\n') << i;
    }
    const auto keyword_lines = std::count_if(lines.begin(), lines.end(), has_keyword);
    const auto coloured = std::count_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.find("\x1b[") != std::string::npos; });
    // These limits fit a text of little more than 40 lines, where the loop above stops; gathering
    // more lines would need wider ones.
    EXPECT_GE(keyword_lines, 3);
    EXPECT_LE(keyword_lines, 8);
    EXPECT_GE(coloured, 3);
    EXPECT_NE(text.find("Error"), std::string::npos);
    EXPECT_NE(text.find("warn"), std::string::npos);
}

TEST_F(Line, FloodFillsTheLineWithConsoleText)
{
    qpsim::Options options;
    options.flood_rate = 2000000;
    launch(options);
    boot_firmware();
    std::string text;
    const auto end = Clock::now() + 10s;
    while (text.size() < 200000 && Clock::now() < end)
        text += line_.read_for(20ms);
    ASSERT_GE(text.size(), 200000u);
    const std::vector<std::string> lines = crlf_lines(text);
    // A share and not a count, since the last read may bring any number of lines. Without a
    // complete line it would be 0/0, and both comparisons would fail.
    const double share = static_cast<double>(std::count_if(lines.begin(), lines.end(), has_keyword)) / lines.size();
    EXPECT_GT(share, 0.05);
    EXPECT_LT(share, 0.2);
}

TEST_F(Line, PacedOutputNeverOutrunsTheLine)
{
    qpsim::Options options;
    options.flood_rate = 1000000;
    options.pace = true;
    // Taken before the launch, so that bytes sent while the test is still starting up have their
    // time counted too.
    const auto begin = Clock::now();
    launch(options);
    size_t received = 0;
    const auto end = Clock::now() + 1s;
    while (Clock::now() < end)
        received += line_.read_for(50ms).size();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    // 115200 baud carries 11520 bytes a second; allow the small burst the
    // simulator may release after a pause.
    EXPECT_LE(static_cast<double>(received), seconds * 11520 + 64);
    // Keeps a silent line from passing the upper limit.
    EXPECT_GT(received, 1000u);
}

TEST_F(Line, PacedInputTakesTheLinesTime)
{
    qpsim::Options options;
    options.pace = true;
    options.console_rate = 9600;
    launch(options, 9600);
    ASSERT_TRUE(sim_->wait_mode(true, 5s));
    sim_->clear_received();
    const std::string text(960, 'x');
    const auto begin = Clock::now();
    ASSERT_TRUE(line_.write(text));
    // Waits for the arrival, because write() may return while the bytes are still on their way.
    ASSERT_TRUE(sim_->wait_received(text, 10s));
    // 960 bytes at 960 bytes a second.
    EXPECT_GE(Clock::now() - begin, 900ms);
}

TEST_F(Line, TheLinkNamesAFreeNumberOrTheOneAsked)
{
    launch({});
    qpsim::Simulator second{qpsim::Options{}};
    ASSERT_TRUE(second.start(dir_.path()));
    EXPECT_EQ(sim_->device_link(), dir_.path() + "/ttyS0");
    // The COM number is one more than that of the link: ttyS0 is COM 1, and the 7 asked for below
    // gives 8.
    EXPECT_EQ(sim_->com_number(), 1);
    EXPECT_EQ(second.device_link(), dir_.path() + "/ttyS1");
    EXPECT_EQ(std::filesystem::read_symlink(second.device_link()).string(), second.device_path());
    qpsim::Simulator taken{qpsim::Options{}};
    // The second simulator still holds number 1. A number asked for is not replaced by a free one;
    // the start fails.
    EXPECT_FALSE(taken.start(dir_.path(), 1));
    qpsim::Simulator asked{qpsim::Options{}};
    ASSERT_TRUE(asked.start(dir_.path(), 7));
    EXPECT_EQ(asked.com_number(), 8);
    second.stop();
    // A second stop must do no harm.
    second.stop();
    EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/ttyS1"));
}

TEST_F(Line, VanishClosesTheLineAndRemovesTheLink)
{
    launch({});
    boot_firmware();
    const std::string link = sim_->device_link();
    sim_->vanish();
    EXPECT_TRUE(sim_->vanished());
    // symlink_status() looks at the link itself. Plain exists() would follow it and report a
    // dangling link as gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    line_.read_for(200ms);
    EXPECT_TRUE(line_.hung_up());
    // Nothing is checked after these two; they only have to return with the adapter already gone.
    sim_->reset();
    sim_->stop();
}

TEST_F(Line, VanishAfterOptionUnplugsOnItsOwn)
{
    qpsim::Options options;
    options.faults.vanish_after_ms = 150;
    launch(options);
    // Noted while the adapter is still there, for the check after it has gone.
    const std::string link = sim_->device_link();
    line_.read_for(3s);
    EXPECT_TRUE(line_.hung_up());
    EXPECT_TRUE(sim_->vanished());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

} // namespace
} // namespace simtest
