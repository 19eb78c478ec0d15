// The parts of the many-port download that need no module: what a
// module's events say of it, the record's fields and checksum.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/flash_report.h"
#include "app/flash_status.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The area and rate of the PhaseEvent keep their defaults; cases that need them build the event
// themselves.
DownloadEvent phase(DownloadPhase p)
{
    return PhaseEvent{p};
}

// Only the ending and the failure are set, so what became of the module stays at Outcome's default
// until a ModuleEvent tells it.
DownloadEvent outcome(Ending ending, Failure failure = Failure::none)
{
    Outcome o;
    o.ending = ending;
    o.failure = failure;
    return o;
}

DownloadEvent progress(int percent, long long size)
{
    // Multiplying before dividing keeps the integer arithmetic exact enough: 40 percent of 1000
    // gives 400, while 40 / 100 first would give 0.
    return ProgressEvent{percent, size * percent / 100, size};
}

DownloadEvent mac(std::array<std::uint8_t, 6> address)
{
    return MacEvent{address, ChipKind::w600};
}

TEST(ModuleStatus, FollowsTheEventsOfAModulesDownload)
{
    // The events of a row are taken in order by one status, and the last four fields are what it
    // must show afterwards.
    const struct {
        const char* what;
        std::vector<DownloadEvent> events;
        FlashPhase phase;
        // A written outcome gives 100 by itself, as the row without any progress event shows; a
        // failed one keeps the last progress told, here 30.
        int percent;
        // Empty where the row has no MacEvent; otherwise upper-case hex pairs joined by dashes, so
        // 0x0A reads "0A".
        const char* mac;
        bool written;
    } cases[] = {
        {"waiting", {phase(DownloadPhase::reset), phase(DownloadPhase::sync), SyncHint{}}, FlashPhase::sync, 0, "", false},
        {"erasing",
         {phase(DownloadPhase::sync), mac({0x28, 0x6D, 0xCD, 0x5A, 0x01, 0x02}), PhaseEvent{DownloadPhase::erase, EraseArea::secboot}},
         FlashPhase::erase, 0, "28-6D-CD-5A-01-02", false},
        // The rate switch keeps the phase before it.
        {"rate", {phase(DownloadPhase::erase), PhaseEvent{DownloadPhase::rate, EraseArea::secboot, 2000000}}, FlashPhase::erase, 0,
         "", false},
        {"sending", {mac({0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}), phase(DownloadPhase::send), progress(40, 1000)}, FlashPhase::send,
         40, "0A-0B-0C-0D-0E-0F", false},
        {"written", {phase(DownloadPhase::send), progress(100, 1000), outcome(Ending::written)}, FlashPhase::done, 100, "", true},
        {"written, reset by hand", {outcome(Ending::written_reset_by_hand)}, FlashPhase::done, 100, "", true},
        {"written, still prompting",
         {outcome(Ending::written), ModuleEvent{ModuleState::in_bootloader, false, ended_with(Ending::written, DownloadPhase::send)}},
         FlashPhase::done, 100, "", true},
        // Only the outcome tells written: the give-back after it changes nothing.
        {"failed", {phase(DownloadPhase::send), progress(30, 1000), outcome(Ending::failed, Failure::no_reply),
                    phase(DownloadPhase::give_back)},
         FlashPhase::send, 30, "", false},
        {"port lost", {phase(DownloadPhase::sync), outcome(Ending::port_lost)}, FlashPhase::sync, 0, "", false},
    };
    for (const auto& c : cases) {
        // A fresh status for each row, so that no phase, percentage or MAC carries over from the
        // row before.
        ModuleStatus s;
        for (const DownloadEvent& event : c.events) take_event(s, event, Clock::now());
        EXPECT_EQ(s.phase, c.phase) << c.what;
        EXPECT_EQ(s.percent, c.percent) << c.what;
        EXPECT_EQ(s.mac, c.mac) << c.what;
        EXPECT_EQ(s.written(), c.written) << c.what;
    }
}

// What became of the module decides a written image's ending; an
// unwritten one stays as it ended.
TEST(ModuleStatus, TheModulesStateEndsAWrittenImage)
{
    // The ending first told can change in both directions: written becomes written_reset_by_hand
    // when the module is in its bootloader, and written_reset_by_hand becomes written when it
    // runs.
    const struct {
        Ending told;
        ModuleState state;
        Ending ending;
    } cases[] = {
        {Ending::written, ModuleState::running, Ending::written},
        {Ending::written, ModuleState::in_bootloader, Ending::written_reset_by_hand},
        {Ending::written, ModuleState::not_seen, Ending::written_not_seen},
        {Ending::written_reset_by_hand, ModuleState::running, Ending::written},
        {Ending::failed, ModuleState::in_bootloader, Ending::failed},
        {Ending::stopped, ModuleState::not_seen, Ending::stopped},
    };
    for (const auto& c : cases) {
        ModuleStatus s;
        const Outcome told = ended_with(c.told, DownloadPhase::send);
        take_event(s, told, Clock::now());
        // The event carries the same outcome as the one already taken, so a different ending can
        // only come from the module's state.
        take_event(s, ModuleEvent{c.state, false, told}, Clock::now());
        // Stops the test here when there is no outcome, because the next lines dereference it.
        ASSERT_TRUE(s.outcome.has_value());
        EXPECT_EQ(s.outcome->ending, c.ending) << static_cast<int>(c.told) << " " << static_cast<int>(c.state);
        // The state is kept even where it leaves the ending alone, as for a failed download.
        EXPECT_EQ(s.outcome->module, c.state);
    }
}

TEST(ModuleStatus, RateIsTheBytesSentSinceTheTransferBegan)
{
    ModuleStatus s;
    // All times derive from this one value, so the test needs no sleep and the rate is exact.
    auto begin = Clock::now();
    take_event(s, phase(DownloadPhase::send), begin);
    // 100000 bytes two seconds after the send phase began make 50000 bytes per second.
    take_event(s, ProgressEvent{50, 100000, 200000}, begin + 2s);
    EXPECT_DOUBLE_EQ(s.bytes_per_second, 50000);
}

TEST(Report, FieldsAreCsv)
{
    // A comma or a quote puts the field in quotes, with inner quotes doubled. Line breaks become
    // spaces instead, each \n or \r one space, which keeps an entry on a single line.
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

    // The values are chosen for their formatting: the path has a comma and is the one field
    // quoted, the checksum needs leading zeros to fill eight digits, and 12.34 seconds are cut to
    // one decimal.
    ReportEntry e{"2026-05-01T12:34:56Z", "COM101", "/dev/ttyUSB0", "28-6D-CD-5A-01-02", {"/tmp/a,b.fls", 41060, 0x0012ABCD},
                  "failed", 12.34, "串口打开失败！"};
    EXPECT_EQ(report_line(e),
              "2026-05-01T12:34:56Z,COM101,/dev/ttyUSB0,28-6D-CD-5A-01-02,\"/tmp/a,b.fls\",41060,0012ABCD,failed,12.3,串口打开失败！\n");
}

TEST(Report, ImageFactsAreItsSizeAndCrc32)
{
    // The array also holds the terminating zero, so the length is given as 9 to leave it out.
    const unsigned char check[] = "123456789";
    EXPECT_EQ(crc32_update(0, check, 9), 0xCBF43926u);
    // The result of one call is the starting value of the next; reading a file piece by piece
    // relies on this.
    EXPECT_EQ(crc32_update(crc32_update(0, check, 4), check + 4, 5), 0xCBF43926u) << "in pieces";

    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time from sharing a file.
    fs::path path = fs::temp_directory_path() / ("flash-many-parts-" + std::to_string(getpid()));
    // Larger than one read, so the pieces are joined.
    std::string bytes(150 * 1024 + 7, '\0');
    // i * 31 alone repeats every 256 bytes; i / 1000 shifts the pattern along the file, so pieces
    // joined in the wrong order would change the checksum.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 1000);
    // The temporary stream is closed at the end of this statement, so the whole content is in the
    // file before it is read back.
    std::ofstream(path, std::ios::binary) << bytes;
    ImageFacts facts;
    std::string error;
    ASSERT_TRUE(read_image_facts(path.string(), facts, error)) << error;
    EXPECT_EQ(facts.size, static_cast<long long>(bytes.size()));
    EXPECT_EQ(facts.crc32, crc32_update(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    // With the file gone, the same path serves as the unreadable one.
    fs::remove(path);
    EXPECT_FALSE(read_image_facts(path.string(), facts, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace
