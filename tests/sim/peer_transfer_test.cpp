// An XMODEM-1K transfer from a real sender, lrzsz's sx -k, into the
// simulated bootloader: the flash must hold the file byte for byte.
#include "tests/sim/test_line.h"

#include "sim/image_format.h"

#include <csignal>
#include <fstream>
#include <sys/wait.h>

namespace simtest {
namespace {

// sx needs a few seconds for the files of these tests, even paced.
constexpr auto sender_timeout = 60s;

// A sound W600 application image of size bytes, so that the bootloader's
// check of the image passes.
std::string image_file(const std::string& path, size_t size)
{
    qpsim::ImageSpec spec;
    spec.body = qpsim::image_body(size - 56, 7);
    const std::vector<uint8_t> image = qpsim::build_image(spec);
    const std::string data(image.begin(), image.end());
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    return data;
}

// Runs "sx -k file" with the line as its standard input and output;
// returns its exit status, or -1 if it had to be killed.
int run_sx(const std::string& device, const std::string& file)
{
    const pid_t pid = fork();
    if (pid == 0) {
        TestLine line;
        if (!line.open(device, 115200))
            _exit(126);
        const int flags = fcntl(line.fd(), F_GETFL);
        fcntl(line.fd(), F_SETFL, flags & ~O_NONBLOCK);
        // The prompts queued since the bootloader started would each count
        // as a NAK of sx's first block, and a slow start (sanitizers, a busy
        // machine) queues more of them than sx retries.
        tcflush(line.fd(), TCIFLUSH);
        dup2(line.fd(), 0);
        dup2(line.fd(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execlp("sx", "sx", "-k", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return -1;
    const auto end = Clock::now() + sender_timeout;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0) {
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (done != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PeerTransfer : public SimFixture {
protected:
    void expect_stored(const std::string& data)
    {
        const std::vector<uint8_t> image = sim_->flash_image();
        ASSERT_GE(image.size(), data.size());
        EXPECT_EQ(std::string(image.begin(), image.begin() + static_cast<long>(data.size())), data);
        // sx fills its last block, of 128 or 1024 bytes, with ^Z.
        EXPECT_EQ(image.size() % 128, 0u);
        EXPECT_LT(image.size() - data.size(), 1024u);
        for (size_t i = data.size(); i < image.size(); ++i)
            ASSERT_EQ(image[i], 0x1A) << i;
        EXPECT_EQ(sim_->counters().transfers, 1);
    }
};

TEST_F(PeerTransfer, SxSendsAFileThatIsStoredByteForByte)
{
    qpsim::Options options;
    options.flash_out = dir_.path() + "/flash.bin";
    launch(options);
    ASSERT_TRUE(enter_bootloader());
    const std::string file = dir_.path() + "/image.img";
    const std::string data = image_file(file, 40 * 1024 + 300);
    ASSERT_EQ(run_sx(sim_->device_link(), file), 0);
    expect_stored(data);
    std::ifstream out(options.flash_out, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(out)), {});
    const std::vector<uint8_t> image = sim_->flash_image();
    EXPECT_EQ(written, std::string(image.begin(), image.end()));
}

TEST_F(PeerTransfer, SxRecoversFromRefusedBlocks)
{
    qpsim::Options options;
    options.faults.nak_every = 3;
    options.faults.eot_nak = true;
    launch(options);
    ASSERT_TRUE(enter_bootloader());
    const std::string file = dir_.path() + "/image.img";
    const std::string data = image_file(file, 10 * 1024 + 1);
    ASSERT_EQ(run_sx(sim_->device_link(), file), 0);
    expect_stored(data);
    EXPECT_GE(sim_->nak_count(), 3);
}

TEST_F(PeerTransfer, PacedTransferTakesTheLinesTime)
{
    qpsim::Options options;
    options.pace = true;
    launch(options);
    ASSERT_TRUE(enter_bootloader());
    const std::string file = dir_.path() + "/image.img";
    const std::string data = image_file(file, 16 * 1024);
    const auto begin = Clock::now();
    ASSERT_EQ(run_sx(sim_->device_link(), file), 0);
    // 16 blocks of 1029 bytes at 11520 bytes per second: about 1.4 s.
    EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(16 * 1029 * 1000 / 11520 * 9 / 10));
    expect_stored(data);
}

} // namespace
} // namespace simtest
