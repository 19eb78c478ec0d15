// The simulated ROM bootloader: ESC window, prompts, command packets,
// rate changes and the XMODEM-1K receiver with its faults.
#include "tests/sim/test_line.h"
#include "tests/sim/test_xmodem.h"

#include <fstream>
#include <random>

namespace simtest {
namespace {

std::string random_bytes(size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(gen() & 0xFF);
    return data;
}

std::vector<uint8_t> as_bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

class Bootloader : public SimFixture {
protected:
    void boot(qpsim::Options options = {})
    {
        launch(std::move(options));
        ASSERT_TRUE(enter_bootloader());
    }
    // Writes a frame and returns the first reply byte that is not a prompt
    // (prompts sent just before the frame arrived may still be in the line).
    int reply_to(const std::string& frame, std::chrono::milliseconds timeout = 3s)
    {
        line_.discard();
        line_.write(frame);
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            const int byte = line_.read_byte(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
            if (byte != 'C' && byte != 'P')
                return byte;
        }
        return -1;
    }
    // Sends data as 1024-byte blocks, each acknowledged, then EOT.
    void transfer(const std::string& data)
    {
        int number = 1;
        for (size_t pos = 0; pos < data.size(); pos += 1024, ++number)
            ASSERT_EQ(reply_to(xmodem_block(number, data.substr(pos, 1024))), ack) << "block " << number;
        ASSERT_EQ(reply_to(std::string(1, eot)), ack);
    }
    std::string prompts(size_t n) { return line_.read_count(n, 3s); }
    bool wait_rate(int rate)
    {
        const auto end = Clock::now() + 3s;
        while (sim_->module_rate() != rate && Clock::now() < end)
            std::this_thread::sleep_for(1ms);
        return sim_->module_rate() == rate;
    }
};

TEST_F(Bootloader, EscWithinTheWindowHoldsTheChipInDownloadMode)
{
    boot();
    EXPECT_EQ(prompts(3), "CCC");
    EXPECT_FALSE(sim_->in_firmware());
}

TEST_F(Bootloader, WithoutEscTheFirmwareBootsAndLaterEscIsIgnored)
{
    launch({});
    EXPECT_NE(boot_firmware().find("AT firmware ready"), std::string::npos);
    line_.write("\x1b\x1b\x1b");
    EXPECT_EQ(line_.read_for(200ms).find('C'), std::string::npos);
    EXPECT_TRUE(sim_->in_firmware());
}

TEST_F(Bootloader, TheFirmwareBootsOnlyAfterTheWindow)
{
    qpsim::Options options;
    options.esc_window_ms = 300;
    launch(options);
    const auto begin = Clock::now();
    EXPECT_NE(boot_firmware().find("AT firmware ready"), std::string::npos);
    EXPECT_GE(Clock::now() - begin, 270ms);
    // ESC late in a long window still catches the chip.
    restart();
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(line_.catch_bootloader(*sim_, 1s));
    EXPECT_EQ(prompts(2), "CC");
}

TEST_F(Bootloader, PromptsRepeatAtTheirInterval)
{
    qpsim::Options options;
    options.prompt_interval_ms = 40;
    boot(options);
    line_.discard();
    const auto begin = Clock::now();
    EXPECT_EQ(prompts(6), "CCCCCC");
    // Six prompts span at least five intervals.
    EXPECT_GE(Clock::now() - begin, 5 * 40ms * 9 / 10);
}

struct PromptCase {
    qpsim::Chip chip;
    bool secboot_erased;
    char prompt;
};

TEST_F(Bootloader, BrokenSecbootPromptsPUntilErasedAndWritten)
{
    for (const PromptCase& c : {PromptCase{qpsim::Chip::w600, true, 'P'}, PromptCase{qpsim::Chip::w800, true, 'C'},
                                PromptCase{qpsim::Chip::w600, false, 'C'}}) {
        TearDown();
        qpsim::Options options;
        options.chip = c.chip;
        options.secboot_erased = c.secboot_erased;
        options.erase_secboot_ms = 10;
        boot(options);
        EXPECT_EQ(prompts(2), std::string(2, c.prompt));
    }
    // The last W600 with a broken secboot: an erase alone is not enough.
    TearDown();
    qpsim::Options options;
    options.secboot_erased = true;
    options.erase_secboot_ms = 10;
    boot(options);
    line_.write(erase_secboot_packet);
    line_.discard();
    EXPECT_EQ(line_.read_count(2, 3s), "PP");
    transfer("image");
    ASSERT_TRUE(enter_bootloader());
    EXPECT_EQ(prompts(2), "CC");
}

struct MacCase {
    qpsim::Chip chip;
    const char* prefix_option;
    const char* reply;
};

TEST_F(Bootloader, AnswersTheMacQueryWithItsChipsPrefix)
{
    const MacCase cases[] = {
        {qpsim::Chip::w600, "", "MAC:286DCD5A0102\r\n"},
        {qpsim::Chip::w800, "", "Mac:286DCD5A0102\r\n"},
        {qpsim::Chip::w800, "MAC=", "MAC=286DCD5A0102\r\n"},
    };
    for (const MacCase& c : cases) {
        TearDown();
        qpsim::Options options;
        options.chip = c.chip;
        options.mac_prefix = c.prefix_option;
        options.mac = "28:6d:cd:5a:01:02";
        boot(options);
        line_.discard();
        line_.write(mac_packet);
        std::string got = line_.read_until("\r\n");
        got.erase(0, got.find_first_not_of('C'));
        EXPECT_EQ(got, c.reply);
    }
}

TEST_F(Bootloader, IgnoresAPacketWithAWrongCheck)
{
    boot();
    std::string broken = mac_packet;
    broken[3] = static_cast<char>(broken[3] ^ 1);
    line_.discard();
    line_.write(broken);
    const std::string got = line_.read_for(300ms);
    EXPECT_EQ(got.find(':'), std::string::npos) << got;
    EXPECT_EQ(sim_->counters().bad_packets, 1);
    EXPECT_EQ(sim_->counters().packets, 0);
    // The bootloader still works afterwards.
    line_.write(mac_packet);
    EXPECT_NE(line_.read_until("\r\n").find("MAC:"), std::string::npos);
}

struct EraseCase {
    const std::string* packet;
    bool clears_image;
};

TEST_F(Bootloader, ErasesTakeTheirTimeWithoutPrompts)
{
    qpsim::Options options;
    options.erase_secboot_ms = 150;
    options.erase_image_ms = 250;
    options.erase_full_ms = 350;
    boot(options);
    transfer("old image");
    const std::pair<EraseCase, int> cases[] = {
        {{&erase_secboot_packet, false}, 150},
        {{&erase_image_packet, true}, 250},
        {{&erase_full_packet, true}, 350},
    };
    for (const auto& [c, duration_ms] : cases) {
        if (!c.clears_image) {
            ASSERT_FALSE(sim_->flash_image().empty());
        }
        line_.write(*c.packet);
        line_.discard();
        const auto begin = Clock::now();
        EXPECT_EQ(line_.read_count(3, 3s), "CCC");
        // The first prompt comes only after the erase; three follow.
        EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(duration_ms * 8 / 10));
        EXPECT_EQ(sim_->flash_image().empty(), c.clears_image);
    }
    EXPECT_EQ(sim_->counters().erases, 3);
}

TEST_F(Bootloader, RateCommandSwitchesAtOnceAndAWrongLineRateGarbles)
{
    boot();
    line_.write(rate_2000000_packet);
    EXPECT_TRUE(wait_rate(2000000));
    line_.discard();
    // Still at 115200 on the tool's side: the prompts arrive as garbage.
    const std::string garbled = line_.read_count(3, 3s);
    ASSERT_EQ(garbled.size(), 3u);
    for (char c : garbled)
        EXPECT_TRUE(static_cast<uint8_t>(c) & 0x80) << int(static_cast<uint8_t>(c));
    // A packet sent at the wrong rate does not reach the bootloader.
    line_.write(mac_packet);
    EXPECT_EQ(line_.read_for(200ms).find("MAC:"), std::string::npos);
    ASSERT_TRUE(line_.set_rate(2000000));
    line_.read_for(50ms);
    EXPECT_EQ(prompts(3), "CCC");
    // The tool waits for the packet to have crossed before it follows.
    line_.write(rate_921600_packet);
    EXPECT_TRUE(wait_rate(921600));
    ASSERT_TRUE(line_.set_rate(921600));
    line_.read_for(50ms);
    EXPECT_EQ(prompts(2), "CC");
    // Back to the console rate, as after a failed download.
    line_.write(rate_115200_packet);
    EXPECT_TRUE(wait_rate(115200));
    ASSERT_TRUE(line_.set_rate(115200));
    line_.read_for(50ms);
    EXPECT_EQ(prompts(2), "CC");
    // A restart brings the ROM's rate back.
    line_.write(rate_921600_packet);
    EXPECT_TRUE(wait_rate(921600));
    restart();
    EXPECT_EQ(sim_->module_rate(), 115200);
}

TEST_F(Bootloader, FirmwareAtAWrongRateSeesGarbageAndSendsGarbage)
{
    launch({}, 9600);
    sim_->clear_received();
    sim_->reset();
    const std::string banner = line_.read_count(40, 3s);
    ASSERT_EQ(banner.size(), 40u);
    for (char c : banner)
        EXPECT_TRUE(static_cast<uint8_t>(c) & 0x80);
    line_.write("AT+WPRT=?\r");
    EXPECT_EQ(line_.read_for(300ms).find("+OK"), std::string::npos);
    EXPECT_EQ(sim_->received_bytes(), "");
    EXPECT_EQ(sim_->line_rate(), 9600);
}

TEST_F(Bootloader, ReceivesXmodemBlocksAndReportsTheImageAfterReset)
{
    qpsim::Options options;
    options.flash_out = dir_.path() + "/flash.bin";
    boot(options);
    std::string data = "\x9F\xFF\xFF\xA0" + random_bytes(2500, 1);
    transfer(data);
    std::string stored = data;
    stored.resize(3 * 1024, '\0');
    EXPECT_EQ(sim_->flash_image(), as_bytes(stored));
    std::ifstream out(options.flash_out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), stored);
    // It goes on prompting after the download.
    EXPECT_EQ(prompts(2), "CC");
    const std::string banner = boot_firmware();
    EXPECT_NE(banner.find("image: 3072 bytes, crc32 "), std::string::npos) << banner;
    EXPECT_NE(banner.find("magic 9F FF FF A0 found"), std::string::npos) << banner;
}

TEST_F(Bootloader, ChecksEachBlockAndStoresARepeatOnce)
{
    boot();
    const std::string first = xmodem_block(1, "one");
    EXPECT_EQ(reply_to(first), ack);
    EXPECT_EQ(reply_to(first), ack);
    std::string bad_crc = xmodem_block(2, "two");
    bad_crc.back() = static_cast<char>(bad_crc.back() ^ 0x40);
    EXPECT_EQ(reply_to(bad_crc), nak);
    std::string bad_complement = xmodem_block(2, "two");
    bad_complement[2] = 0;
    EXPECT_EQ(reply_to(bad_complement), nak);
    EXPECT_EQ(reply_to(xmodem_block(3, "three")), nak);
    EXPECT_EQ(reply_to(xmodem_block(2, "two", 128, 0x1A)), ack);
    EXPECT_EQ(reply_to(std::string(1, eot)), ack);
    std::string stored = "one";
    stored.resize(1024, '\0');
    stored += "two" + std::string(125, '\x1A');
    EXPECT_EQ(sim_->flash_image(), as_bytes(stored));
    const qpsim::BootCounters counters = sim_->counters();
    EXPECT_EQ(counters.blocks_stored, 2);
    EXPECT_EQ(counters.blocks_repeated, 1);
    EXPECT_EQ(counters.naks, 3);
    EXPECT_EQ(counters.transfers, 1);
}

TEST_F(Bootloader, AFrameThatStopsHalfWayIsDropped)
{
    boot();
    // Half a block: after its time-out the receiver asks for it again.
    EXPECT_EQ(reply_to(xmodem_block(1, "a").substr(0, 100), 5s), nak);
    // Half a packet is dropped silently; the next packet is understood.
    line_.write(mac_packet.substr(0, 4));
    const auto dropped = [&] { return sim_->counters().frames_dropped == 2; };
    const auto end = Clock::now() + 10s;
    while (!dropped() && Clock::now() < end)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(dropped());
    EXPECT_EQ(sim_->counters().bad_packets, 0);
    line_.discard();
    line_.write(mac_packet);
    std::string got = line_.read_until("\r\n");
    EXPECT_NE(got.find("MAC:286DCD5A0102\r\n"), std::string::npos) << got;
}

TEST_F(Bootloader, BlockNumbersWrapAfter255)
{
    boot();
    for (int n = 1; n <= 257; ++n)
        ASSERT_EQ(reply_to(xmodem_block(n, std::string(1, static_cast<char>(n)), 128)), ack) << n;
    EXPECT_EQ(reply_to(std::string(1, eot)), ack);
    const std::vector<uint8_t> image = sim_->flash_image();
    ASSERT_EQ(image.size(), 257u * 128);
    EXPECT_EQ(image[255 * 128], 0);   // block 256, numbered 0
    EXPECT_EQ(image[256 * 128], 1);   // block 257, numbered 1
}

TEST_F(Bootloader, ProgrammingTimeHoldsTheAcknowledgementBack)
{
    qpsim::Options options;
    options.block_time_ms = 120;
    boot(options);
    const auto begin = Clock::now();
    EXPECT_EQ(reply_to(xmodem_block(1, "x")), ack);
    EXPECT_GE(Clock::now() - begin, 100ms);
}

// Faults of the receiver, each through its library call.

TEST_F(Bootloader, NakEveryNthBlockRefusesItOnce)
{
    boot();
    sim_->set_nak_every(2);
    EXPECT_EQ(reply_to(xmodem_block(1, "a")), ack);
    EXPECT_EQ(reply_to(xmodem_block(2, "b")), nak);
    EXPECT_EQ(reply_to(xmodem_block(2, "b")), ack);
    EXPECT_EQ(reply_to(xmodem_block(3, "c")), ack);
    EXPECT_EQ(reply_to(xmodem_block(4, "d")), nak);
    EXPECT_EQ(reply_to(xmodem_block(4, "d")), ack);
    EXPECT_EQ(sim_->block_count(), 4);
    EXPECT_EQ(sim_->nak_count(), 2);
}

TEST_F(Bootloader, NakRunRefusesTheFirstBlockNTimes)
{
    boot();
    sim_->set_nak_run(3);
    const std::string block = xmodem_block(1, "a");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reply_to(block), nak);
    EXPECT_EQ(reply_to(block), ack);
    EXPECT_EQ(reply_to(xmodem_block(2, "b")), ack);
}

TEST_F(Bootloader, BadReplyByteAnswersTheFirstBlock)
{
    boot();
    sim_->set_bad_reply(0x55);
    EXPECT_EQ(reply_to(xmodem_block(1, "a")), 0x55);
    EXPECT_EQ(reply_to(xmodem_block(1, "a")), ack);
}

TEST_F(Bootloader, EotNakAnswersTheFirstEotWithNak)
{
    boot();
    sim_->set_eot_nak(true);
    EXPECT_EQ(reply_to(xmodem_block(1, "a")), ack);
    EXPECT_EQ(reply_to(std::string(1, eot)), nak);
    EXPECT_EQ(reply_to(std::string(1, eot)), ack);
    EXPECT_EQ(sim_->counters().eots, 2);
}

TEST_F(Bootloader, StallAfterNBlocksGoesSilentUntilReset)
{
    boot();
    sim_->set_stall_after(2);
    EXPECT_EQ(reply_to(xmodem_block(1, "a")), ack);
    EXPECT_EQ(reply_to(xmodem_block(2, "b")), ack);
    EXPECT_EQ(reply_to(xmodem_block(3, "c"), 300ms), -1);
    EXPECT_EQ(line_.read_for(200ms), "");
    sim_->set_stall_after(-1);
    ASSERT_TRUE(enter_bootloader());
    EXPECT_EQ(prompts(2), "CC");
}

TEST_F(Bootloader, NoPromptFaultKeepsItQuiet)
{
    launch({});
    sim_->set_no_prompt(true);
    ASSERT_TRUE(enter_bootloader());
    line_.discard();
    EXPECT_EQ(line_.read_for(300ms), "");
    // It still answers packets.
    line_.write(mac_packet);
    EXPECT_EQ(line_.read_until("\r\n"), "MAC:286DCD5A0102\r\n");
}

} // namespace
} // namespace simtest
