// The lines a port's conf or at run hands the many-port run: every kind
// read back as written, whatever its values hold; anything else refused.
#include "app/conf_run_line.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfRunLine, EveryKindReadsBackAsWritten)
{
    // The SSID holds a literal "%20" beside a real space: were '%' not escaped itself, "%20" would
    // come back as a space. The '=', DEL, tab and empty fields try the other edges of the format.
    const RunLine lines[] = {
        RunMac{"28-6D-CD-5A-01-02"},
        RunOutput{"sta_ssid=my net %20=\x7f\t"},
        RunOutput{""},
        RunStatus{"AT指令[AT+KEY=?]接收到错误回复码[-4]!"},
        RunEnd{1, "AT+KEY", -6, "-4", "AT+KEY failed (-6): the module's error -4: invalid parameter"},
        RunEnd{0, "", 0, "", ""},
    };
    for (const RunLine& line : lines) {
        const std::string text = run_line(line);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(parse_run_line(text), line);
    }
    EXPECT_EQ(run_line(RunOutput{"a b"}), "output text=a%20b");
}

TEST(ConfRunLine, RefusesWhatIsNotALineWhole)
{
    // Most entries spoil a single thing in an otherwise good line: a raw space, "%4" cut after one
    // digit, "%zz" with no hex digits, a missing reason, a leading space.
    for (const char* line : {"", "output", "output text=a b", "output text=%4", "output text=%zz", "status", "mac",
                             "output note=x", "output text=x extra=y", "end status=1 command= result=-6 module_error=",
                             "end status=x command= result=0 module_error= reason=", "verdict status=0", " output text=x"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(parse_run_line(line).has_value());
    }
}

TEST(ConfRunLine, ALongLineIsCutToFitAndStillReads)
{
    // The reason starts with max_run_line spaces, and a space is written as three bytes, "%20".
    // The cut therefore has to count escaped bytes.
    std::string reason(2 * max_run_line, 'x');
    reason += "中";
    const std::string text = run_line(RunEnd{1, "AT+X", -2, "", std::string(max_run_line, ' ') + reason});
    EXPECT_LE(text.size(), max_run_line);
    const auto back = parse_run_line(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::get<RunEnd>(*back).command, "AT+X");
}

}  // namespace
