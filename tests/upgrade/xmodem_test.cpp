#include "upgrade/xmodem.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "serial/bootloader_port.h"
#include "serial/crc16.h"
#include "tests/support/child_process.h"
#include "tests/support/waiting.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 131 + seed + i / 1000) & 0xFF);
    return data;
}

TEST(XmodemPacket, NumbersFillsAndChecksTheBlock)
{
    const struct {
        unsigned block;
        int count;
        std::uint8_t number, complement;
    } cases[] = {{1, 1024, 0x01, 0xFE}, {2, 1, 0x02, 0xFD}, {255, 10, 0xFF, 0x00},
                 {256, 1024, 0x00, 0xFF}, {257, 0, 0x01, 0xFE}, {513, 1023, 0x01, 0xFE}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data = pattern(static_cast<std::size_t>(c.count), c.block);
        XmodemPacket p{};
        p.fill(0xEE);
        xmodem_build_packet(p, c.block, data.data(), c.count);
        EXPECT_EQ(p[0], 0x02);
        EXPECT_EQ(p[1], c.number) << c.block;
        EXPECT_EQ(p[2], c.complement) << c.block;
        std::vector<std::uint8_t> expected = data;
        expected.resize(1024, 0x00);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.begin() + 3)) << c.block;
        std::uint16_t crc = GetCrc16(expected.data(), 1024, crc16_xmodem);
        EXPECT_EQ(p[1027], crc >> 8) << "high byte first";
        EXPECT_EQ(p[1028], crc & 0xFF);
    }
}

TEST(XmodemImageKind, FlsAnywhereInAnyCase)
{
    const struct {
        const char* path;
        bool fls;
    } cases[] = {{"w600.fls", true}, {"/a/W600.FLS", true}, {"/a/x.FlS/image.img", true},
                 {"/a/w600_gz.img", false}, {"/a/fls", false}, {"/a/.fl", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(is_fls_image(c.path), c.fls) << c.path;
}

// lrzsz rx as the receiver. socat gives it a socket pair and us the
// pseudo-terminal: rx on a pseudo-terminal of its own flushes its tty when
// it exits, and on a pseudo-terminal that also discards its last ACK before
// the other side has read it (a serial line would have sent it by then).
class XmodemToLrzsz : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/xmodem-rx-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Sends data as image.img to rx and returns what rx stored.
    std::vector<std::uint8_t> send_to_rx(const std::vector<std::uint8_t>& data, Outcome& outcome)
    {
        fs::path image = dir / "image.img";
        std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
        fs::path received = dir / "received.bin";
        fs::path tool = dir / "tool";
        fs::remove(received);
        // rx refuses absolute names in its restricted mode: it runs in dir.
        ChildProcess peer({"socat", "-t", "1", "pty,raw,echo=0,link=" + tool.string(), "EXEC:rx -c -b received.bin"}, {},
                          (dir / "rx.log").string(), dir.string());
        EXPECT_TRUE(peer.started());
        wait_until([&] { return fs::exists(tool); });
        BootloaderPort port(running);
        if (port.open(tool.c_str()) != uart_ok) {
            ADD_FAILURE() << "no pseudo-terminal from socat";
            return {};
        }
        // rx asks for CRC mode with 'C'; the bootloader's prompts are
        // consumed the same way before a download starts.
        unsigned char prompt = 0;
        EXPECT_EQ(port.blocking_read(&prompt, 1, std::chrono::steady_clock::now() + 30s), 1);
        EXPECT_EQ(prompt, 'C');
        outcome = xmodem_download(port, data, false, false, events);
        port.close();
        EXPECT_EQ(peer.wait(30s), 0) << "rx failed";
        std::ifstream in(received, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // What the sender told, in order.
    struct Recorder : DownloadObserver {
        void on_event(const DownloadEvent& e) override { seen.push_back(e); }
        std::vector<DownloadEvent> seen;
    };
    fs::path dir;
    std::atomic<int> running{1};
    Recorder events;
};

TEST_P(XmodemToLrzsz, DeliversTheFileWhole)
{
    const std::size_t size = GetParam();
    std::vector<std::uint8_t> data = pattern(size, static_cast<unsigned>(size));
    Outcome outcome;
    std::vector<std::uint8_t> got = send_to_rx(data, outcome);
    EXPECT_EQ(outcome.ending, Ending::written);
    EXPECT_EQ(outcome.phase, DownloadPhase::send);
    // A progress event per acknowledged block, the last one the whole image.
    std::vector<ProgressEvent> progress;
    for (const DownloadEvent& e : events.seen)
        if (const auto* p = std::get_if<ProgressEvent>(&e)) progress.push_back(*p);
    ASSERT_EQ(progress.size(), (size + 1023) / 1024);
    EXPECT_EQ(progress.back(), (ProgressEvent{100, static_cast<long long>(size), static_cast<long long>(size)}));
    ASSERT_EQ(got.size(), (size + 1023) / 1024 * 1024);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<long>(size), got.end(), [](std::uint8_t b) { return b == 0; }))
        << "fill bytes";
}

// One byte, one block exactly, a block and a byte, and an image of some
// hundred blocks with a short last one.
INSTANTIATE_TEST_SUITE_P(Sizes, XmodemToLrzsz, ::testing::Values(1, 1024, 1025, 300 * 1024 + 17),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

}  // namespace
