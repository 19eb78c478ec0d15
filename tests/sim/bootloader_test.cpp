// The simulated ROM bootloader: ESC window, prompts, command packets,
// rate changes and the XMODEM-1K receiver with its faults.
#include "tests/sim/test_line.h"
#include "tests/sim/test_xmodem.h"

#include "sim/image_format.h"

#include <fstream>

namespace simtest {
namespace {

// Drives the simulated ROM bootloader over a serial line and checks both the bytes that come back
// and what the simulator recorded: flash image, counters, rate and resets. A typical test sets its
// options, calls boot() to catch the chip in download mode, then writes raw frames with reply_to()
// or a whole image with transfer(). Prompts keep arriving between replies, so the readers skip
// them, and tests that measure time or silence discard the queued input first. Tests with a table
// of cases call TearDown() before each boot, so that no image or counter carries over. ImageCheck
// adds a reader that lets P through as a reply, which the image checks need.
std::vector<uint8_t> as_bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

class Bootloader : public SimFixture {
protected:
    // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling test
    // runs on.
    void boot(qpsim::Options options = {})
    {
        launch(std::move(options));
        ASSERT_TRUE(enter_bootloader());
    }
    // Writes a frame and returns the first reply byte that is not a prompt
    // (prompts sent just before the frame arrived may still be in the line).
    int reply_to(const std::string& frame, std::chrono::milliseconds timeout = 3s)
    {
        // Without this an ACK or NAK left over from an earlier frame would be taken for the reply
        // to this one.
        line_.discard();
        line_.write(frame);
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            // The wait is cut to the time left, so a steady stream of prompts cannot stretch the
            // time-out.
            const int byte = line_.read_byte(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
            if (byte != 'C' && byte != 'P')
                return byte;
        }
        // Only prompts arrived in time; tests of a silent receiver expect this value.
        return -1;
    }
    // Sends data as 1024-byte blocks, each acknowledged, then EOT.
    void transfer(const std::string& data)
    {
        // XMODEM numbers its blocks from 1. Data of 2500 bytes goes out as three blocks, the last
        // with 452 bytes of its own; empty data sends only the EOT.
        int number = 1;
        for (size_t pos = 0; pos < data.size(); pos += 1024, ++number)
            ASSERT_EQ(reply_to(xmodem_block(number, data.substr(pos, 1024))), ack) << "block " << number;
        ASSERT_EQ(reply_to(std::string(1, eot)), ack);
    }
    // Counts from whatever is already queued. A test that needs fresh prompts has to call
    // line_.discard() first.
    std::string prompts(size_t n) { return line_.read_count(n, 3s); }
    // Polls, because the simulator handles a rate packet some time after the write has returned.
    // The rate is read once more after the loop, so a change just at the deadline still counts.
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
    // The window is over once the banner has come, so these bytes go to the firmware. A bootloader
    // caught by them would show itself with a C within the 200 ms.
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
    // Leaves a tenth of the 300 ms window as slack for timing.
    EXPECT_GE(Clock::now() - begin, 270ms);
    // ESC late in a long window still catches the chip.
    restart();
    // Half of the 300 ms window passes before the catch begins.
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(line_.catch_bootloader(*sim_, 1s));
    EXPECT_EQ(prompts(2), "CC");
}

TEST_F(Bootloader, PromptsRepeatAtTheirInterval)
{
    qpsim::Options options;
    options.prompt_interval_ms = 40;
    boot(options);
    // Prompts queued since the boot would be read at once and make the six look faster than their
    // interval.
    line_.discard();
    // The first prompt may come right after this moment, so only the five gaps count: 5 * 40 ms
    // less a tenth is 180 ms.
    const auto begin = Clock::now();
    EXPECT_EQ(prompts(6), "CCCCCC");
    // Six prompts span at least five intervals.
    EXPECT_GE(Clock::now() - begin, 5 * 40ms * 9 / 10);
}

// One combination of chip and secboot state with the prompt it gives. In these cases only the W600
// with an erased secboot prompts P; the W800 prompts C even then.
struct PromptCase {
    qpsim::Chip chip;
    bool secboot_erased;
    char prompt;
};

TEST_F(Bootloader, BrokenSecbootPromptsPUntilErasedAndWritten)
{
    for (const PromptCase& c : {PromptCase{qpsim::Chip::w600, true, 'P'}, PromptCase{qpsim::Chip::w800, true, 'C'},
                                PromptCase{qpsim::Chip::w600, false, 'C'}}) {
        // Runs before the first launch too, and GoogleTest calls it once more at the end, so
        // TearDown() has to bear both repeated calls and having nothing to stop.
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
    // Drops the prompts from before the erase, so that the two P read next tell of the state after
    // it.
    line_.discard();
    EXPECT_EQ(line_.read_count(2, 3s), "PP");
    // reply_to() skips P as well as C, so the transfer works while this chip still prompts P.
    transfer("image");
    ASSERT_TRUE(enter_bootloader());
    EXPECT_EQ(prompts(2), "CC");
}

struct MacCase {
    qpsim::Chip chip;
    // An empty text leaves the chip its own prefix, "MAC:" on the W600 and "Mac:" on the W800;
    // other text replaces it, separator included.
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
        // Given with colons and in lower case; the reply carries the same digits without colons
        // and in upper case.
        options.mac = "28:6d:cd:5a:01:02";
        boot(options);
        line_.discard();
        line_.write(mac_packet);
        std::string got = line_.read_until("\r\n");
        // Strips the prompts sent ahead of the reply, which itself begins with M. If nothing but
        // prompts came, find_first_not_of() returns npos, the whole text goes and the comparison
        // fails.
        got.erase(0, got.find_first_not_of('C'));
        EXPECT_EQ(got, c.reply);
    }
}

TEST_F(Bootloader, IgnoresAPacketWithAWrongCheck)
{
    boot();
    std::string broken = mac_packet;
    // A single flipped bit must be enough to have the packet refused.
    broken[3] = static_cast<char>(broken[3] ^ 1);
    line_.discard();
    line_.write(broken);
    const std::string got = line_.read_for(300ms);
    // Prompts go on during the wait, so the text is not empty; the colon is what a MAC reply would
    // add to them.
    EXPECT_EQ(got.find(':'), std::string::npos) << got;
    // A refused packet counts only as bad, not among the packets.
    EXPECT_EQ(sim_->counters().bad_packets, 1);
    EXPECT_EQ(sim_->counters().packets, 0);
    // The bootloader still works afterwards.
    line_.write(mac_packet);
    EXPECT_NE(line_.read_until("\r\n").find("MAC:"), std::string::npos);
}

struct EraseCase {
    // Points to one of the shared packet constants; the case does not own it.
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
    // Something has to be stored first, or a cleared image could not be told from one that was
    // never there.
    transfer("old image");
    // The order matters: the secboot erase must run while the image is still there to survive it,
    // since the image erase after it clears the flash image.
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
        // Prompts queued before the erase would otherwise be read at once and end the measurement
        // too early.
        line_.discard();
        // Part of the erase may have passed by now, so the bound is eight tenths of its time: 120
        // ms for an erase of 150 ms.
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
    // Drops prompts that came through readable before the switch, which would fail the check of
    // the garbled bytes.
    line_.discard();
    // Still at 115200 on the tool's side: the prompts arrive as garbage.
    const std::string garbled = line_.read_count(3, 3s);
    ASSERT_EQ(garbled.size(), 3u);
    // Garbage from the simulator has its top bit set, which a readable prompt has not: C is 0x43.
    for (char c : garbled)
        EXPECT_TRUE(static_cast<uint8_t>(c) & 0x80) << int(static_cast<uint8_t>(c));
    // A packet sent at the wrong rate does not reach the bootloader.
    line_.write(mac_packet);
    EXPECT_EQ(line_.read_for(200ms).find("MAC:"), std::string::npos);
    ASSERT_TRUE(line_.set_rate(2000000));
    // Reads away what was still garbled when the line changed its rate, so that the prompts
    // counted next are readable ones.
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
    // The tool's side runs at 9600 while the module keeps its default console rate, so neither
    // side can read the other.
    launch({}, 9600);
    // Forgets what was received during the launch, so that the check for an empty text below
    // covers only this test's command.
    sim_->clear_received();
    // Has the module print its banner again, this time with the test reading.
    sim_->reset();
    const std::string banner = line_.read_count(40, 3s);
    ASSERT_EQ(banner.size(), 40u);
    for (char c : banner)
        EXPECT_TRUE(static_cast<uint8_t>(c) & 0x80);
    line_.write("AT+WPRT=?\r");
    EXPECT_EQ(line_.read_for(300ms).find("+OK"), std::string::npos);
    // Bytes sent at the wrong rate do not show up as received text, not even garbled.
    EXPECT_EQ(sim_->received_bytes(), "");
    EXPECT_EQ(sim_->line_rate(), 9600);
}

TEST_F(Bootloader, ReceivesXmodemBlocksAndReportsTheImageAfterReset)
{
    qpsim::Options options;
    options.chip = qpsim::Chip::w800;
    options.flash_out = dir_.path() + "/flash.bin";
    boot(options);
    qpsim::ImageSpec spec;
    spec.chip = qpsim::Chip::w800;
    // The W800 header takes 64 bytes, so the image comes to 2500 bytes, on purpose not a whole
    // number of blocks.
    spec.body = qpsim::image_body(2500 - 64);
    const std::vector<uint8_t> built = qpsim::build_image(spec);
    std::string data(built.begin(), built.end());
    transfer(data);
    std::string stored = data;
    // The flash keeps whole blocks with their filling: 2500 bytes need three blocks, and the last
    // 572 of the 3072 bytes are zeros.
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
    // A sender whose ACK was lost sends the block again. It must get another ACK, or it would
    // never go on, but the data may not be stored twice.
    EXPECT_EQ(reply_to(first), ack);
    std::string bad_crc = xmodem_block(2, "two");
    // A block ends with its CRC, so this spoils the check and leaves number and data intact.
    bad_crc.back() = static_cast<char>(bad_crc.back() ^ 0x40);
    EXPECT_EQ(reply_to(bad_crc), nak);
    std::string bad_complement = xmodem_block(2, "two");
    // The third byte is the complement of the block number; for block 2 it would be 0xFD.
    bad_complement[2] = 0;
    EXPECT_EQ(reply_to(bad_complement), nak);
    // Block 2 is still outstanding after its two refusals, so a block 3 is out of turn.
    EXPECT_EQ(reply_to(xmodem_block(3, "three")), nak);
    // A short block of 128 bytes may follow one of 1024, and its own filling is stored as it came.
    EXPECT_EQ(reply_to(xmodem_block(2, "two", 128, 0x1A)), ack);
    EXPECT_EQ(reply_to(std::string(1, eot)), ack);
    std::string stored = "one";
    stored.resize(1024, '\0');
    // "two" and 125 filling bytes make the 128 of the short block, so the flash holds 1024 + 128 =
    // 1152 bytes.
    stored += "two" + std::string(125, '\x1A');
    EXPECT_EQ(sim_->flash_image(), as_bytes(stored));
    const qpsim::BootCounters counters = sim_->counters();
    EXPECT_EQ(counters.blocks_stored, 2);
    EXPECT_EQ(counters.blocks_repeated, 1);
    // One each for the wrong CRC, the wrong complement and the block out of turn.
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
    // Two, because the half block above was dropped as well as this half packet.
    const auto dropped = [&] { return sim_->counters().frames_dropped == 2; };
    const auto end = Clock::now() + 10s;
    while (!dropped() && Clock::now() < end)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(dropped());
    // An unfinished packet is dropped, not counted as bad; that counter is for packets whose check
    // fails.
    EXPECT_EQ(sim_->counters().bad_packets, 0);
    line_.discard();
    line_.write(mac_packet);
    std::string got = line_.read_until("\r\n");
    EXPECT_NE(got.find("MAC:286DCD5A0102\r\n"), std::string::npos) << got;
}

TEST_F(Bootloader, BlockNumbersWrapAfter255)
{
    boot();
    // The number on the wire is one byte, so block 256 carries 0 and block 257 carries 1 again.
    // The receiver must take that 1 as the next block and not as a repeat of the first. Blocks of
    // 128 bytes keep the 257 exchanges short.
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
    // The clock started before the block was sent, so the 120 ms of programming lie wholly inside;
    // 20 ms are left as slack.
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
    // Shows that blocks are counted and not attempts: this is the fourth frame sent, yet it
    // passes, and the next NAK falls on block 4.
    EXPECT_EQ(reply_to(xmodem_block(3, "c")), ack);
    EXPECT_EQ(reply_to(xmodem_block(4, "d")), nak);
    EXPECT_EQ(reply_to(xmodem_block(4, "d")), ack);
    EXPECT_EQ(sim_->block_count(), 4);
    EXPECT_EQ(sim_->nak_count(), 2);
}

TEST_F(Bootloader, NakRunRefusesTheFirstBlockNTimes)
{
    boot();
    // Unlike the NAK on every nth block, this fault refuses the repeats too, until three NAKs are
    // used up.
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
    // The odd byte is sent once; a sender that repeats the block gets its ACK.
    EXPECT_EQ(reply_to(xmodem_block(1, "a")), ack);
}

TEST_F(Bootloader, EotNakAnswersTheFirstEotWithNak)
{
    boot();
    sim_->set_eot_nak(true);
    EXPECT_EQ(reply_to(xmodem_block(1, "a")), ack);
    EXPECT_EQ(reply_to(std::string(1, eot)), nak);
    EXPECT_EQ(reply_to(std::string(1, eot)), ack);
    // The refused EOT is counted too.
    EXPECT_EQ(sim_->counters().eots, 2);
}

TEST_F(Bootloader, StallAfterNBlocksGoesSilentUntilReset)
{
    boot();
    sim_->set_stall_after(2);
    EXPECT_EQ(reply_to(xmodem_block(1, "a")), ack);
    EXPECT_EQ(reply_to(xmodem_block(2, "b")), ack);
    // The shorter time-out is enough, because no answer is expected. Since reply_to() skips
    // prompts, -1 alone does not prove silence; the next read does.
    EXPECT_EQ(reply_to(xmodem_block(3, "c"), 300ms), -1);
    EXPECT_EQ(line_.read_for(200ms), "");
    // Switches the fault off before the chip is caught again, so that the prompts below come from
    // a receiver without it.
    sim_->set_stall_after(-1);
    ASSERT_TRUE(enter_bootloader());
    EXPECT_EQ(prompts(2), "CC");
}

TEST_F(Bootloader, NoPromptFaultKeepsItQuiet)
{
    launch({});
    // Set before the bootloader is entered, so that it covers the first prompt as well. Entering
    // therefore has to succeed without a C being heard.
    sim_->set_no_prompt(true);
    ASSERT_TRUE(enter_bootloader());
    line_.discard();
    EXPECT_EQ(line_.read_for(300ms), "");
    // It still answers packets.
    line_.write(mac_packet);
    // Compared whole, with no prompts stripped first: a stray C would fail here.
    EXPECT_EQ(line_.read_until("\r\n"), "MAC:286DCD5A0102\r\n");
}


// The check of a downloaded image, and where the chip goes afterwards.

std::string as_text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// body is the size without the header. A W600 header adds 56 bytes, so 2944 gives an image of
// 3000.
qpsim::ImageSpec spec_of(qpsim::Chip chip, size_t body, bool secboot = false)
{
    qpsim::ImageSpec spec;
    spec.chip = chip;
    spec.secboot = secboot;
    spec.body = qpsim::image_body(body, static_cast<unsigned>(body));
    return spec;
}

std::vector<uint8_t> image_of(qpsim::Chip chip, size_t body)
{
    return qpsim::build_image(spec_of(chip, body));
}

// The secboot image comes first and the application second, each with its own header: 3000 + 5000
// + 2 * 64 = 8128 bytes for a W800.
std::vector<uint8_t> fls_of(qpsim::Chip chip)
{
    return qpsim::build_fls(spec_of(chip, 3000, true), spec_of(chip, 5000));
}

// Works on a copy, so the sound image stays usable for other cases. at() throws if the position
// lies past the end.
std::vector<uint8_t> flipped(std::vector<uint8_t> bytes, size_t at)
{
    bytes.at(at) ^= 0x01;
    return bytes;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

class ImageCheck : public Bootloader {
protected:
    // As reply_to, but P is a letter here: none of these chips has a broken
    // secboot, so they prompt C.
    int reply(const std::string& frame)
    {
        line_.discard();
        line_.write(frame);
        const auto end = Clock::now() + 3s;
        while (Clock::now() < end) {
            const int byte = line_.read_byte(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
            if (byte != 'C')
                return byte;
        }
        return -1;
    }
    // One reply per block and one for the EOT, up to the first reply that
    // is not ACK; an ACK is written "a".
    std::string letters(const std::vector<uint8_t>& image)
    {
        const std::string data = as_text(image);
        std::string replies;
        int number = 1;
        for (size_t pos = 0; pos < data.size(); pos += 1024, ++number) {
            const int r = reply(xmodem_block(number, data.substr(pos, 1024)));
            // A time-out, -1, becomes the byte 0xFF here, which matches no expected letter and so
            // fails the comparison.
            replies += r == ack ? 'a' : static_cast<char>(r);
            // A refusal ends the transfer, so no further block or EOT is sent. "aaM" can thus mean
            // two blocks taken and the third refused.
            if (r != ack)
                return replies;
        }
        const int r = reply(std::string(1, eot));
        return replies + (r == ack ? 'a' : static_cast<char>(r));
    }
};

// Every block and the EOT acknowledged.
std::string all_acknowledged(const std::vector<uint8_t>& image)
{
    // Rounds up to whole blocks and adds one for the EOT: 8128 bytes give eight blocks and nine
    // letters.
    return std::string((image.size() + 1023) / 1024 + 1, 'a');
}

struct CheckCase {
    const char* what;
    qpsim::Chip chip;            // of the module
    std::vector<uint8_t> image;
    std::string replies;         // per block, then the EOT
};

TEST_F(ImageCheck, AnImageFailingItsCheckIsAnsweredWithTheRomsLetter)
{
    using qpsim::Chip;
    qpsim::ImageSpec padded = spec_of(Chip::w600, 2800);
    padded.padded_header = true;
    const std::vector<uint8_t> w600 = image_of(Chip::w600, 2944);   // 3000 bytes, three blocks
    const std::vector<uint8_t> w800 = image_of(Chip::w800, 2936);
    const std::vector<uint8_t> w800_fls = fls_of(Chip::w800);       // 8128 bytes, eight blocks
    const std::vector<uint8_t> w600_fls = fls_of(Chip::w600);
    // A bad header is refused with L on the first block. A wrong body shows only when the whole
    // image is in: even with the error at byte 100, the 3000 bytes get two ACKs and then M on the
    // third block. An image cut to 2000 bytes has both its blocks acknowledged, and the EOT brings
    // the letter: M on a W600, P on a W800. Raw data has no header to check and passes.
    const CheckCase cases[] = {
        {"sound W600 image", Chip::w600, w600, "aaaa"},
        {"W600 image with a padded header", Chip::w600, qpsim::build_image(padded), "aaaa"},
        {"sound W600 .fls", Chip::w600, w600_fls, all_acknowledged(w600_fls)},
        {"sound W800 image", Chip::w800, w800, "aaaa"},
        {"sound W800 .fls", Chip::w800, w800_fls, all_acknowledged(w800_fls)},
        {"raw data is taken as is", Chip::w600, std::vector<uint8_t>(3000, 0x42), "aaaa"},
        {"W600 header checksum wrong", Chip::w600, flipped(w600, 0x24), "L"},
        {"W800 image on a W600", Chip::w600, w800, "L"},
        {"W600 image on a W800", Chip::w800, w600, "L"},
        {"W600 body wrong in its first block", Chip::w600, flipped(w600, 100), "aaM"},
        {"W600 body wrong in its last block", Chip::w600, flipped(w600, 2999), "aaM"},
        {"W800 .fls, second body wrong", Chip::w800, flipped(w800_fls, 8000), std::string(7, 'a') + "M"},
        {"W600 image cut short", Chip::w600, cut(w600, 2000), "aaM"},
        {"W800 image cut short", Chip::w800, cut(w800, 2000), "aaP"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        qpsim::Options options;
        options.chip = c.chip;
        boot(options);
        EXPECT_EQ(letters(c.image), c.replies);
        // The last letter decides, because letters() stops at the first refusal; a sound image
        // ends with the ACK of its EOT.
        const bool refused = c.replies.back() != 'a';
        EXPECT_EQ(sim_->counters().images_refused, refused ? 1 : 0);
        if (refused) {
            // The transfer is over: an EOT gets the same letter, and the
            // bootloader prompts again for the next try.
            EXPECT_EQ(reply(std::string(1, eot)), static_cast<uint8_t>(c.replies.back()));
            EXPECT_EQ(prompts(2), "CC");
            // Only a download that was taken counts as a transfer.
            EXPECT_EQ(sim_->counters().transfers, 0);
        }
    }
}

struct AfterCase {
    const char* what;
    qpsim::Chip chip;
    std::vector<uint8_t> image;
    bool starts_application;
};

TEST_F(ImageCheck, AW600StartsAnImgItsSecbootTookAndOtherwiseKeepsPrompting)
{
    using qpsim::Chip;
    // All five downloads are acknowledged to the end; they differ in what follows. Only the W600
    // application image makes the chip restart into the firmware, while a .fls, a W800 image or
    // raw data leaves it in the bootloader.
    const AfterCase cases[] = {
        {"W600 application image", Chip::w600, image_of(Chip::w600, 4000), true},
        {"W600 .fls through the ROM", Chip::w600, fls_of(Chip::w600), false},
        {"W800 image", Chip::w800, image_of(Chip::w800, 4000), false},
        {"W800 .fls", Chip::w800, fls_of(Chip::w800), false},
        {"raw data", Chip::w600, std::vector<uint8_t>(4000, 0x42), false},
    };
    for (const AfterCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        qpsim::Options options;
        options.chip = c.chip;
        options.console_rate = 115200;
        boot(options);
        // Taken after the boot, so that a later difference comes from the download alone.
        const int resets = sim_->reset_count();
        transfer(as_text(c.image));
        if (c.starts_application) {
            // At 115200, the line's rate: the banner comes through readable.
            const std::string banner = line_.read_until("AT firmware ready\r\n", 5s);
            EXPECT_NE(banner.find("W600 quellport-sim, image: "), std::string::npos) << banner;
            EXPECT_TRUE(sim_->in_firmware());
            EXPECT_EQ(sim_->reset_count(), resets + 1);
        } else {
            EXPECT_EQ(prompts(3), "CCC");
            EXPECT_TRUE(sim_->in_bootloader());
            EXPECT_EQ(sim_->reset_count(), resets);
        }
        // Holds for both outcomes, so the count survives the restart into the application.
        EXPECT_EQ(sim_->counters().transfers, 1);
    }
}

} // namespace
} // namespace simtest
