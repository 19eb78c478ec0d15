/*
 * Checks the bootloader commands first as bare packets and then over a pseudo-terminal, with the
 * test playing the chip. The command under test runs on the test's own thread, while a helper
 * thread reads the packet, answers, presses stop or closes the line. The helper follows the test
 * thread by its thread id and acts once that thread waits in poll, so timing rests mostly on
 * observed states instead of sleeps. Results written by the helper are read after join().
 */
#include "upgrade/bootloader_commands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "serial/bootloader_port.h"
#include "tests/support/pty_pair.h"
#include "tests/support/thread_state.h"
#include "tests/support/waiting.h"

using namespace std::chrono_literals;

namespace {

// CRC-16/CCITT-FALSE, written out independently of the packets.
std::uint16_t crc_ccitt_false(const std::uint8_t* p, std::size_t n)
{
    // Starts at 0xFFFF and works from the highest bit down with polynomial 0x1021, without a final
    // inversion. The ASCII digits "123456789" give 0x29B1, and empty input gives 0xFFFF.
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint16_t>(p[i] << 8);
        for (int b = 0; b < 8; ++b) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Checks the common frame: 0x21, a two-byte length, a two-byte CRC, then the four-byte command,
// all low byte first. The length counts what follows itself, so 9 bytes carry 6 and 13 carry 10.
// The CRC covers everything from byte 5 on, which is 4 or 8 bytes. N must be at least 9.
template <std::size_t N>
void expect_well_formed(const std::array<std::uint8_t, N>& p, std::uint32_t code)
{
    EXPECT_EQ(p[0], 0x21);
    EXPECT_EQ(p[1] | (p[2] << 8), static_cast<int>(N - 3));
    EXPECT_EQ(p[3] | (p[4] << 8), crc_ccitt_false(p.data() + 5, N - 5));
    EXPECT_EQ(static_cast<std::uint32_t>(p[5] | (p[6] << 8) | (p[7] << 16) | (p[8] << 24)), code);
}

// The rate follows the command, low byte first: 115200 is 0x0001C200 and is sent as 00 C2 01 00.
std::uint32_t rate_argument(const BootPacket13& p)
{
    return static_cast<std::uint32_t>(p[9] | (p[10] << 8) | (p[11] << 16) | (p[12] << 24));
}

TEST(BootPackets, CarryTheirCommandLengthAndCheck)
{
    expect_well_formed(erase_packets[0], 0x3F);
    expect_well_formed(erase_packets[1], 0x32);
    expect_well_formed(erase_packets[2], 0x48);
    expect_well_formed(mac_query_packet, 0x38);
    // Five rates are sent as asked; the others tried here, including 0, fall back to 115200.
    const struct {
        int asked;
        std::uint32_t sent;
    } rates[] = {{460800, 460800}, {921600, 921600}, {1000000, 1000000}, {2000000, 2000000},
                 {115200, 115200}, {38400, 115200},  {9600, 115200},     {0, 115200}};
    for (const auto& r : rates) {
        expect_well_formed(rate_packet(r.asked), 0x31);
        EXPECT_EQ(rate_argument(rate_packet(r.asked)), r.sent) << r.asked;
    }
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
        // The tool's side closes first. The observer is still -1 if SetUp() failed to open it.
        port.close();
        if (observer >= 0) close(observer);
    }
    // Bytes that have reached the tool's side of the line and wait there.
    int queued_input() const
    {
        // Asks for the number of waiting bytes without taking them, so the tool still finds them.
        // A failed call gives -1, which never equals an expected count.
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
        // Taken before sending, because the tool may read the bytes at once and the count would
        // then already include them. The returned flag ends the wait if the call finishes early
        // and its thread no longer goes back to poll.
        const long long before = bytes_read(tool);
        pty.send(bytes);
        EXPECT_TRUE(wait_until([&] {
            return returned.load() || (bytes_read(tool) >= before + static_cast<long long>(bytes.size()) && waits_in_poll(tool));
        }));
    }
    // What the tool sent, as a string of bytes.
    template <std::size_t N>
    static std::string bytes(const std::array<std::uint8_t, N>& p)
    {
        return std::string(p.begin(), p.end());
    }
    // No byte waits: the command left the port in polling mode.
    ::testing::AssertionResult polling()
    {
        // Leftover input is dropped first; otherwise a waiting byte would be read and would look
        // like a failure of the mode.
        port.clear();
        unsigned char byte;
        if (port.read(&byte, 1) == uart_no_data) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "left in blocking mode";
    }
    // The order of these members matters: port is built from running, so running must come before
    // it, and pty, declared first, is destroyed last.
    PtyPair pty;
    int observer = -1;
    std::atomic<int> running{1};  // the download's run flag: 0 is the stop button
    BootloaderPort port{running};
};

TEST_F(BootloaderCommands, EraseWaitsForThreePromptsInARow)
{
    // C and P both count as prompts and may be mixed. In "CCxCCP" the x resets the count after
    // two, and C, C, P then make three.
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
            // Taken here and not in the lambda, where gettid() would give the helper's own id.
            const pid_t tool = gettid();
            std::thread bootloader([&] {
                sent = take_erase_packet(tool);
                pty.send(c.replies);
            });
            int result = erase_image(port, area);
            bootloader.join();
            const auto index = static_cast<std::size_t>(area);
            EXPECT_EQ(result, c.result) << c.replies << " area " << index;
            EXPECT_EQ(sent, bytes(erase_packets[index]));
            EXPECT_TRUE(polling());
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
    // The spelling of the prefix gives the chip: "Mac:" is w800, "MAC:" is w600, and other forms
    // leave it unknown though the address is still read. A w800 without an fls file gives use_fls.
    // A space among the digits makes the reply unreadable but keeps the chip, while a reply that
    // breaks off counts as silent.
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
                // The pause makes the pieces arrive separately, so the query has to join a reply
                // split after "Mac:0" or within the prompts.
                std::this_thread::sleep_for(20ms);
            }
        });
        MacReply reply = query_mac(port, c.fls);
        bootloader.join();
        EXPECT_EQ(sent, bytes(mac_query_packet));
        EXPECT_EQ(reply.result, c.result) << c.pieces[0];
        EXPECT_EQ(reply.mac.chip, c.chip) << c.pieces[0];
        // The address is compared just for replies that were read; the other results promise none.
        if (c.result == MacResult::read) {
            EXPECT_EQ(reply.mac.address, address) << c.pieces[0];
        }
        EXPECT_TRUE(polling());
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
