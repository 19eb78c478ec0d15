#include "upgrade/bootloader_commands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

#include "serial/bootloader_port.h"
#include "tests/support/pty_pair.h"
#include "tests/support/thread_state.h"
#include "tests/support/waiting.h"
#include "tests/upgrade/line_flood.h"
#include "upgrade/xmodem.h"

using namespace std::chrono_literals;

namespace {

// The packets as the bootloader knows them, byte for byte: start, length,
// CRC-16/CCITT-FALSE, command, argument.
TEST(BootPackets, AreTheBootloadersBytes)
{
    const BootPacket erase_secboot = {0x21, 0x06, 0x00, 0xC7, 0x7C, 0x3F, 0x00, 0x00, 0x00};
    const BootPacket erase_flash = {0x21, 0x06, 0x00, 0x41, 0x45, 0x32, 0x00, 0x00, 0x00};
    const BootPacket erase_flash_2m = {0x21, 0x06, 0x00, 0x9F, 0x6F, 0x48, 0x00, 0x00, 0x00};
    const BootPacket query_mac = {0x21, 0x06, 0x00, 0xEA, 0x2D, 0x38, 0x00, 0x00, 0x00};
    const BootPacket rate_460800 = {0x21, 0x0A, 0x00, 0x07, 0x00, 0x31, 0x00, 0x00, 0x00, 0x00, 0x08, 0x07, 0x00};
    const BootPacket rate_921600 = {0x21, 0x0A, 0x00, 0x5D, 0x50, 0x31, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00};
    const BootPacket rate_1000000 = {0x21, 0x0A, 0x00, 0x5E, 0x3D, 0x31, 0x00, 0x00, 0x00, 0x40, 0x42, 0x0F, 0x00};
    const BootPacket rate_2000000 = {0x21, 0x0A, 0x00, 0xEF, 0x2A, 0x31, 0x00, 0x00, 0x00, 0x80, 0x84, 0x1E, 0x00};
    const BootPacket rate_115200 = {0x21, 0x0A, 0x00, 0x97, 0x4B, 0x31, 0x00, 0x00, 0x00, 0x00, 0xC2, 0x01, 0x00};
    const struct {
        const char* what;
        BootPacket built;
        const BootPacket& expected;
    } cases[] = {
        {"erase secboot", erase_packet(EraseArea::secboot), erase_secboot},
        {"erase flash", erase_packet(EraseArea::flash), erase_flash},
        {"erase 2M flash", erase_packet(EraseArea::flash_2m), erase_flash_2m},
        {"query MAC", mac_query_packet(), query_mac},
        {"rate 460800", rate_packet(460800), rate_460800},
        {"rate 921600", rate_packet(921600), rate_921600},
        {"rate 1000000", rate_packet(1000000), rate_1000000},
        {"rate 2000000", rate_packet(2000000), rate_2000000},
        {"rate 115200", rate_packet(115200), rate_115200},
        // A rate without a packet of its own sends the bootloader back to 115200.
        {"rate 38400", rate_packet(38400), rate_115200},
        {"rate 9600", rate_packet(9600), rate_115200},
        {"rate 0", rate_packet(0), rate_115200},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.what;
    EXPECT_TRUE(erase_packet(static_cast<EraseArea>(3)).empty());
}

class BootloaderCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opened before the tool locks the device: the tool's input queue,
        // seen from a second descriptor of the same line.
        observer = open(pty.path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(observer, 0);
        ASSERT_EQ(port.open(pty.path().c_str()), uart_ok);
    }
    void TearDown() override
    {
        port.close();
        if (observer >= 0) close(observer);
    }
    // Bytes that have reached the tool's side of the line and wait there.
    int queued_input() const
    {
        int queued = -1;
        return ioctl(observer, FIONREAD, &queued) == 0 ? queued : -1;
    }
    // The fake bootloader's side of an erase: takes the packet, then waits
    // until the tool has dropped what came before it and waits for the
    // prompts (the erase takes its time on a real chip too).
    std::string take_erase_packet(pid_t tool)
    {
        std::string packet = pty.receive(9);
        EXPECT_TRUE(wait_until([&] { return waits_in_poll(tool); }));
        return packet;
    }
    // Sends bytes and waits until the tool has read them all and waits for
    // more, or the call under test has returned.
    void send_and_see_read(pid_t tool, const std::string& bytes, const std::atomic<bool>& returned)
    {
        const long long before = bytes_read(tool);
        pty.send(bytes);
        EXPECT_TRUE(wait_until([&] {
            return returned.load() || (bytes_read(tool) >= before + static_cast<long long>(bytes.size()) && waits_in_poll(tool));
        }));
    }
    // What the tool sent, as a string of bytes.
    static std::string bytes(const BootPacket& p)
    {
        return std::string(p.begin(), p.end());
    }
    PtyPair pty;
    int observer = -1;
    std::atomic<int> running{1};  // the download's run flag: 0 is the stop button
    BootloaderPort port{running};
};

TEST_F(BootloaderCommands, EraseWaitsForThreePromptsInARow)
{
    const struct {
        const char* replies;
        int result;
    } cases[] = {
        {"CCxCCP", 0},
        {"CPC", 0},
        {"PPP", 0},
    };
    for (const auto& c : cases) {
        for (EraseArea area : {EraseArea::secboot, EraseArea::flash, EraseArea::flash_2m}) {
            std::string sent;
            const pid_t tool = gettid();
            std::thread bootloader([&] {
                sent = take_erase_packet(tool);
                pty.send(c.replies);
            });
            int result = erase_image(port, area);
            bootloader.join();
            EXPECT_EQ(result, c.result) << c.replies << " area " << static_cast<int>(area);
            EXPECT_EQ(sent, bytes(erase_packet(area)));
        }
    }
}

TEST_F(BootloaderCommands, PromptsBeforeTheEraseDoNotCount)
{
    pty.send("CC");
    // The pseudo-terminal hands bytes on in the background: the stale
    // prompts must be in the tool's input before the erase starts.
    ASSERT_TRUE(wait_until([&] { return queued_input() == 2; }));
    std::atomic<bool> returned{false};
    // The erase returns 0 whether or not the old prompts count, so the result cannot tell the two
    // apart. This flag can: with the two old ones counted, the single C would be the third and end
    // the erase before the last two are sent.
    bool returned_early = true;
    const pid_t tool = gettid();
    std::thread bootloader([&] {
        take_erase_packet(tool);
        send_and_see_read(tool, "C", returned);
        returned_early = returned.load();  // the two before and this one made three
        pty.send("CC");
    });
    EXPECT_EQ(erase_image(port, EraseArea::secboot), 0);
    returned.store(true);
    bootloader.join();
    EXPECT_FALSE(returned_early);
}

TEST_F(BootloaderCommands, EraseOfAnUnknownAreaSendsNothing)
{
    EXPECT_EQ(erase_image(port, static_cast<EraseArea>(3)), -1);
    EXPECT_EQ(erase_image(port, static_cast<EraseArea>(-1)), -1);
    // One wait covers both calls: a byte sent by either would show up here.
    EXPECT_EQ(pty.receive(1, 100ms), "");
}

// Stopped after "CCxCC": the other byte began the count anew.
TEST_F(BootloaderCommands, EraseEndsOnStop)
{
    std::atomic<bool> returned{false};
    const pid_t tool = gettid();
    std::thread ui([&] {
        take_erase_packet(tool);
        // The stop comes when all five bytes are read and the count stands at two, so one more
        // prompt would have finished the erase. That makes -2 the answer to the stop and not to
        // the replies.
        send_and_see_read(tool, "CCxCC", returned);
        running.store(0);
    });
    EXPECT_EQ(erase_image(port, EraseArea::flash), -2);
    returned.store(true);
    ui.join();
}

TEST_F(BootloaderCommands, MacQuery)
{
    const std::array<std::uint8_t, 6> address = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
    const struct {
        std::vector<std::string> pieces;
        bool fls;
        MacResult result;
        ChipKind chip;
    } cases[] = {
        {{"Mac:0123456789AB\n"}, true, MacResult::read, ChipKind::w800},
        {{"Mac:0123456789AB\n"}, false, MacResult::use_fls, ChipKind::w800},
        {{"MAC:0123456789AB\n"}, false, MacResult::read, ChipKind::w600},
        {{"MAC=0123456789AB\n"}, false, MacResult::read, ChipKind::unknown},
        {{"MAC=0123456789AB\n"}, true, MacResult::read, ChipKind::unknown},
        {{"mac:0123456789ab\n"}, false, MacResult::read, ChipKind::unknown},
        {{"Mac:0", "123456789AB\n"}, true, MacResult::read, ChipKind::w800},
        {{"Mac:0123456789AB\nextra bytes ignored"}, true, MacResult::read, ChipKind::w800},
        {{"CCMac:0123456789AB\n"}, true, MacResult::read, ChipKind::w800},  // prompts sent before the query was seen
        {{"C", "PMAC:0123456789AB\n"}, false, MacResult::read, ChipKind::w600},
        {{"Mac: 123456789AB\n"}, true, MacResult::unreadable, ChipKind::w800},
        {{"Mac:0123"}, true, MacResult::silent, ChipKind::unknown},
    };
    for (const auto& c : cases) {
        std::string sent;
        std::thread bootloader([&] {
            sent = pty.receive(9);
            for (const std::string& piece : c.pieces) {
                pty.send(piece);
                std::this_thread::sleep_for(20ms);
            }
        });
        MacReply reply = query_mac(port, c.fls);
        bootloader.join();
        EXPECT_EQ(sent, bytes(mac_query_packet()));
        EXPECT_EQ(reply.result, c.result) << c.pieces[0];
        EXPECT_EQ(reply.mac.chip, c.chip) << c.pieces[0];
        if (c.result == MacResult::read) {
            EXPECT_EQ(reply.mac.address, address) << c.pieces[0];
        }
    }
}

TEST_F(BootloaderCommands, MacQueryEndsOnStopAndOnALostPort)
{
    const pid_t tool = gettid();
    std::thread ui([&] {
        pty.receive(9);
        EXPECT_TRUE(wait_until([&] { return waits_in_poll(tool); }));
        running.store(0);
    });
    EXPECT_EQ(query_mac(port, true).result, MacResult::stopped);
    ui.join();
    // The stop flag must be cleared again, or the second query would end as stopped before the
    // line is lost.
    running.store(1);
    std::thread unplug([&] {
        pty.receive(9);
        EXPECT_TRUE(wait_until([&] { return waits_in_poll(tool); }));
        pty.close_master();
    });
    EXPECT_EQ(query_mac(port, true).result, MacResult::port_lost);
    unplug.join();
    EXPECT_TRUE(port.lost());
}

// A module that keeps sending holds no wait past its bound: the bytes
// that wait are never a reason to read on.
TEST_F(BootloaderCommands, WaitsEndAtTheirBoundUnderAFlood)
{
    struct Recorder : DownloadObserver {
        void on_event(const DownloadEvent&) override {}
    } events;
    const std::vector<std::uint8_t> image(2048, 0x5A);
    const struct {
        const char* wait;
        const char* flood;
        std::function<bool()> ended_as_bounded;
    } cases[] = {
        // A console after the written image, no two prompts in a row.
        {"after the written image", "boot: app started\r\n", [&] { return !still_prompting(port); }},
        // A bootloader that prompts and never answers the query.
        {"MAC reply", "C", [&] { return query_mac(port, false).result == MacResult::silent; }},
        // No prompt within its second: the first block goes out all the same
        // and the console's first byte is taken for its reply.
        {"first prompt", "x",
         [&] {
             Outcome o = xmodem_download(port, image, false, false, events);
             return o.failure == Failure::unknown_reply && o.reply == 'x';
         }},
    };
    for (const auto& c : cases) {
        LineFlood flood(pty.master(), c.flood);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.ended_as_bounded()) << c.wait;
        EXPECT_LT(std::chrono::steady_clock::now() - start, default_wait_bound) << c.wait;
    }
}

TEST_F(BootloaderCommands, RateChangeSendsItsPacket)
{
    for (int rate : {2000000, 1000000, 921600, 460800, 115200, 38400}) {
        // The result is the number of bytes sent, the full 13 of the packet. 38400 goes through as
        // well, with 115200 inside.
        EXPECT_EQ(set_wifi_chip_speed(port, rate), 13);
        EXPECT_EQ(pty.receive(13), bytes(rate_packet(rate))) << rate;
    }
}

TEST_F(BootloaderCommands, EscBurstsSendATenthOfTheirDuration)
{
    const struct {
        int duration;
        int result;
        std::size_t count;
    } cases[] = {{5, 0, 0}, {30, 1, 3}, {39, 1, 3}, {500, 1, 50}};
    // One ESC per full 10 of the duration: 39 gives 3 like 30, and 5 gives none and the result 0.
    // One byte more than expected is asked for, so a surplus ESC would show up.
    for (const auto& c : cases) {
        EXPECT_EQ(send_esc2uart(port, c.duration), c.result) << c.duration;
        EXPECT_EQ(pty.receive(c.count + 1, 200ms), std::string(c.count, '\x1b')) << c.duration;
    }
}

}  // namespace
