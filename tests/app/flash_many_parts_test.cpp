// The parts of the many-port download that need no module: the lines of a
// port's run and what they say, the record's fields and checksum.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/flash_child.h"
#include "app/flash_report.h"
#include "app/flash_status.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(LineBuffer, CutsTheStreamIntoBoundedLines)
{
    const std::string overlong(LineBuffer::max_line + 500, 'x');
    const struct {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    } cases[] = {
        {{"one\ntwo\n"}, {"one", "two"}},
        {{"spl", "it\nlast"}, {"split", "last"}},
        {{"crlf\r\n", "\n"}, {"crlf", ""}},
        {{overlong + "\nnext\n"}, {overlong.substr(0, LineBuffer::max_line), "next"}},
        {{overlong.substr(0, 3000), overlong.substr(3000)}, {overlong.substr(0, LineBuffer::max_line)}},
    };
    for (const auto& c : cases) {
        LineBuffer buffer;
        std::vector<std::string> got;
        auto take = [&](std::string_view line) { got.emplace_back(line); };
        for (const std::string& piece : c.pieces) buffer.feed(piece.data(), piece.size(), take);
        buffer.finish(take);
        EXPECT_EQ(got, c.lines) << c.pieces[0].substr(0, 20);
    }
}

TEST(ModuleStatus, FollowsTheLinesOfAPortsRun)
{
    const struct {
        std::vector<std::string> lines;
        FlashPhase phase;
        int percent;
        const char* mac;
        const char* reason;
        bool written;
    } cases[] = {
        {{"等待模块进入升级模式......", "串口同步超时，请手动复位模块"}, FlashPhase::sync, 0, "", "串口同步超时，请手动复位模块", false},
        {{"串口同步成功, MAC: 28-6D-CD-5A-01-02", "28-6D-CD-5A-01-02", "正在擦除secboot"}, FlashPhase::erase, 0,
         "28-6D-CD-5A-01-02", "正在擦除secboot", false},
        {{"0a-0b-0c-0d-0e-0f", "发送固件中......", "固件已发送40%......"}, FlashPhase::send, 40, "0a-0b-0c-0d-0e-0f",
         "固件已发送40%......", false},
        {{"发送固件中......", "固件已发送100%......", "固件升级成功!"}, FlashPhase::done, 100, "", "固件升级成功!", true},
        {{"固件升级成功，需手动复位模块!"}, FlashPhase::done, 100, "", "固件升级成功，需手动复位模块!", true},
        // The run's own last word wins over the message box, the box over the status.
        {{"串口读写失败，可能串口已断开!", "error: 串口打开失败！"}, FlashPhase::start, 0, "", "串口打开失败！", false},
        {{"error: 串口打开失败！", "quellport flash: failed: 串口读写失败"}, FlashPhase::start, 0, "", "串口读写失败", false},
        {{"quellport flash: the bootloader did not prompt within 2 s"}, FlashPhase::start, 0, "",
         "the bootloader did not prompt within 2 s", false},
        // Not a MAC line: wrong length, a letter that is no hex digit, colons.
        {{"28-6D-CD-5A-01-0", "28-6D-CD-5A-01-0G", "28:6D:CD:5A:01:02"}, FlashPhase::start, 0, "", "28:6D:CD:5A:01:02", false},
    };
    for (const auto& c : cases) {
        ModuleStatus s;
        for (const std::string& line : c.lines) take_line(s, line, 1000, Clock::now());
        EXPECT_EQ(s.phase, c.phase) << c.lines.back();
        EXPECT_EQ(s.percent, c.percent) << c.lines.back();
        EXPECT_EQ(s.mac, c.mac) << c.lines.back();
        EXPECT_EQ(failure_reason(s), c.reason) << c.lines.back();
        EXPECT_EQ(s.written, c.written) << c.lines.back();
    }
}

TEST(ModuleStatus, RateIsTheBytesSentSinceTheTransferBegan)
{
    ModuleStatus s;
    auto begin = Clock::now();
    take_line(s, "发送固件中......", 200000, begin);
    take_line(s, "固件已发送50%......", 200000, begin + 2s);
    EXPECT_DOUBLE_EQ(s.bytes_per_second, 50000);
}

TEST(Report, FieldsAreCsv)
{
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"COM101", "COM101"},
        {"", ""},
        {"串口打开失败！", "串口打开失败！"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines\r", "two lines "},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;

    ReportEntry e{"2026-05-01T12:34:56Z", "COM101", "/dev/ttyUSB0", "28-6D-CD-5A-01-02", {"/tmp/a,b.fls", 41060, 0x0012ABCD},
                  "failed", 12.34, "串口打开失败！"};
    EXPECT_EQ(report_line(e),
              "2026-05-01T12:34:56Z,COM101,/dev/ttyUSB0,28-6D-CD-5A-01-02,\"/tmp/a,b.fls\",41060,0012ABCD,failed,12.3,串口打开失败！\n");
}

TEST(Report, ImageFactsAreItsSizeAndCrc32)
{
    const unsigned char check[] = "123456789";
    EXPECT_EQ(crc32_update(0, check, 9), 0xCBF43926u);
    EXPECT_EQ(crc32_update(crc32_update(0, check, 4), check + 4, 5), 0xCBF43926u) << "in pieces";

    namespace fs = std::filesystem;
    fs::path path = fs::temp_directory_path() / ("flash-many-parts-" + std::to_string(getpid()));
    // Larger than one read, so the pieces are joined.
    std::string bytes(150 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 1000);
    std::ofstream(path, std::ios::binary) << bytes;
    ImageFacts facts;
    std::string error;
    ASSERT_TRUE(read_image_facts(path.string(), facts, error)) << error;
    EXPECT_EQ(facts.size, static_cast<long long>(bytes.size()));
    EXPECT_EQ(facts.crc32, crc32_update(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    fs::remove(path);
    EXPECT_FALSE(read_image_facts(path.string(), facts, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace
