#include "serial/bootloader_port.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>
#include <thread>

#include "serial/port_names.h"
#include "tests/support/pty_pair.h"
#include "tests/support/thread_state.h"
#include "tests/support/waiting.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

class BootloaderPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(port.open(pty.path().c_str()), uart_ok); }
    void TearDown() override { port.close(); }
    termios line() const
    {
        termios t{};
        tcgetattr(pty.master(), &t);
        return t;
    }
    PtyPair pty;
    std::atomic<int> running{1};  // the download's run flag: 0 is the stop button
    BootloaderPort port{running};
};

TEST_F(BootloaderPortTest, OpensRaw8N1At115200)
{
    termios t = line();
    EXPECT_EQ(cfgetospeed(&t), B115200);
    // The character size is a field of several bits, so the whole CSIZE mask is compared with CS8.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(port.speed(), 115200);
}

TEST_F(BootloaderPortTest, AcceptsTheLineRatesOnly)
{
    const struct {
        int rate;
        int result;
        speed_t speed;  // in force afterwards
    } cases[] = {
        {2000000, 0, B2000000}, {1000000, 0, B1000000}, {921600, 0, B921600}, {460800, 0, B460800},
        {38400, 0, B38400},     {19200, 0, B19200},     {9600, 0, B9600},     {4800, 0, B4800},
        {2400, 0, B2400},       {1200, 0, B1200},       {300, 0, B300},       {57600, uart_unknown_rate, B300},
        {0, uart_unknown_rate, B300},                   {115200, 0, B115200}, {2000001, uart_unknown_rate, B115200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(port.set_speed(c.rate), c.result) << c.rate;
        termios t = line();
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.rate;
    }
}

TEST_F(BootloaderPortTest, IsExclusive)
{
    EXPECT_EQ(port.open(pty.path().c_str()), uart_error) << "already open";
    BootloaderPort other(running);
    EXPECT_EQ(other.open(pty.path().c_str()), uart_error) << "a second port of the process";
    // Frees the device, so that the lock taken below is the one thing left that can make the next
    // open fail.
    port.close();
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    int holder = open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // flock locks belong to the open file description, so this one conflicts with the port's own
    // descriptor although both are in the same process.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(port.open(pty.path().c_str()), uart_error);
    close(holder);
    EXPECT_EQ(port.open(pty.path().c_str()), uart_ok);
}

// The terminal port opens the device again after the download; a device
// left exclusive refuses every opener but root (the tests run as root, so
// the flag itself is looked at).
TEST_F(BootloaderPortTest, LeavesTheDeviceSharableWhenClosed)
{
    port.close();
    int fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // Starts at a value the ioctl does not give, so that the 0 expected below must have come from
    // the call.
    int exclusive = -1;
    EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(fd);
}

TEST_F(BootloaderPortTest, PollingReadsNeverWait)
{
    unsigned char buf[16];
    EXPECT_EQ(port.read(buf, sizeof buf), uart_no_data);
    pty.send("abc");
    int got = uart_no_data;
    // Sent bytes may take a moment to reach the slave side, so the read is repeated while it
    // reports uart_no_data. The 10 s limit turns bytes that never arrive into a failure of the
    // assertion below instead of an endless loop.
    for (auto end = Clock::now() + 10s; got == uart_no_data && Clock::now() < end;) got = port.read(buf, sizeof buf);
    ASSERT_EQ(got, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "abc");
    EXPECT_FALSE(port.lost());
}

TEST_F(BootloaderPortTest, ClearDropsWhatArrived)
{
    pty.send("CCC");
    unsigned char byte;
    ASSERT_EQ(port.blocking_read(&byte, 1, Clock::now() + 5s), 1);  // the bytes have arrived
    port.clear();
    EXPECT_EQ(port.read(&byte, 1), uart_no_data);
}

TEST_F(BootloaderPortTest, BlockingReadReturnsWithTheFirstByte)
{
    const pid_t reader = gettid();
    std::thread peer([&] {
        EXPECT_TRUE(wait_until([&] { return waits_in_poll(reader); }));
        pty.send("A");
    });
    unsigned char buf[8];
    auto start = Clock::now();
    int got = port.blocking_read(buf, sizeof buf, start + 60s);
    auto waited = Clock::now() - start;
    peer.join();
    EXPECT_EQ(got, 1);
    EXPECT_EQ(buf[0], 'A');
    EXPECT_LT(waited, 30s);
}

TEST_F(BootloaderPortTest, BlockingReadGivesUpAfterItsBound)
{
    unsigned char byte;
    auto start = Clock::now();
    EXPECT_EQ(port.blocking_read(&byte, 1, start + 200ms), uart_silent);
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 30s);
}

TEST_F(BootloaderPortTest, BlockingReadEndsOnStop)
{
    const pid_t reader = gettid();
    std::thread ui([&] {
        EXPECT_TRUE(wait_until([&] { return waits_in_poll(reader); }));
        running.store(0);
    });
    unsigned char byte;
    auto start = Clock::now();
    EXPECT_EQ(port.blocking_read(&byte, 1, start + 120s), uart_stopped);
    ui.join();
    EXPECT_LT(Clock::now() - start, 60s);
}

// Bytes that wait do not carry a blocking read past its deadline or the
// stop: a module that never stops sending must not hold the download.
TEST_F(BootloaderPortTest, BlockingReadEndsAtItsDeadlineAndOnStopWithBytesWaiting)
{
    pty.send("CCCC");
    unsigned char byte;
    ASSERT_EQ(port.blocking_read(&byte, 1, Clock::now() + 5s), 1);  // the bytes have arrived
    EXPECT_EQ(port.blocking_read(&byte, 1, Clock::now() - 1ms), uart_silent);
    running.store(0);
    EXPECT_EQ(port.blocking_read(&byte, 1, Clock::now() + 5s), uart_stopped);
    running.store(1);
    EXPECT_EQ(port.blocking_read(&byte, 1, Clock::now() + 5s), 1) << "the bytes are still there";
    EXPECT_EQ(port.read(&byte, 1), 1) << "a polling read takes what waits";
}

TEST_F(BootloaderPortTest, HangUpFailsReadsAndWrites)
{
    const pid_t reader = gettid();
    std::thread unplug([&] {
        EXPECT_TRUE(wait_until([&] { return waits_in_poll(reader); }));
        pty.close_master();
    });
    unsigned char byte = 0x55;
    auto start = Clock::now();
    EXPECT_EQ(port.blocking_read(&byte, 1, start + 120s), uart_failed);
    unplug.join();
    EXPECT_LT(Clock::now() - start, 60s);
    EXPECT_EQ(port.write(&byte, 1), uart_error);
    EXPECT_EQ(port.read(&byte, 1), uart_failed);
    EXPECT_TRUE(port.lost());
    // The first failure is kept, with the operation and the system's reason.
    EXPECT_STREQ(port.loss().operation, "read");
    EXPECT_TRUE(port.loss().error == EIO || port.loss().error == EPIPE) << std::strerror(port.loss().error);
}

TEST_F(BootloaderPortTest, WritesComplete)
{
    // Meant to be far more than the terminal buffers at once, so the write has to go on in pieces
    // while the peer thread drains the other side.
    std::string data(256 * 1024, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 1792 + 1, which is 1 after the cast. A lost or doubled block of 256 bytes therefore
    // shows in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    std::string received;
    std::thread peer([&] { received = pty.receive(data.size()); });
    EXPECT_EQ(port.write(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    peer.join();
    EXPECT_EQ(received, data);
}

TEST_F(BootloaderPortTest, AWriteThatCannotGoOnFailsInTheEnd)
{
    // Nobody reads the other side: once its buffer is full, the write
    // stalls, and fails once it has taken nothing for the stall bound.
    port.set_write_stall_bound(200ms);
    std::vector<unsigned char> data(4 * 1024 * 1024, 0x55);
    // The capture has to start before the write, as the message is printed while the write fails.
    testing::internal::CaptureStderr();
    EXPECT_EQ(port.write(data.data(), static_cast<int>(data.size())), uart_error);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(port.lost());
    EXPECT_STREQ(port.loss().operation, "write");
    EXPECT_EQ(port.loss().error, ETIMEDOUT);
    EXPECT_NE(said.find("bootloader port " + pty.path() + ": write: no progress before the deadline"), std::string::npos)
        << said;
}

// The stop ends a write that waits for room in a queue nobody drains,
// long before its stall bound, and the port is not taken for lost: a
// stop is no unplugged adapter.
TEST_F(BootloaderPortTest, TheStopEndsAWriteThatWaitsForRoom)
{
    port.set_write_stall_bound(std::chrono::hours(1));
    const pid_t writer = gettid();
    std::thread ui([&] {
        EXPECT_TRUE(wait_until([&] { return waits_in_poll(writer); }));
        running.store(0);
    });
    std::vector<unsigned char> data(4 * 1024 * 1024, 0x55);
    EXPECT_EQ(port.write(data.data(), static_cast<int>(data.size())), uart_error);
    ui.join();
    EXPECT_FALSE(port.lost());
    // A write that finds room still goes out after the stop (the rate
    // packet that gives the bootloader back).
    tcflush(pty.master(), TCIFLUSH);
    std::string received;
    std::thread peer([&] { received = pty.receive(4); });
    const unsigned char packet[] = {0x21, 0x0A, 0x00, 0x5C};
    EXPECT_EQ(port.write(packet, 4), 4);
    peer.join();
    EXPECT_EQ(received.size(), 4u);
}

// A pseudo-terminal has no modem lines: the changes are refused, as on a
// port without them.
TEST_F(BootloaderPortTest, ModemLinesOfAPseudoTerminalAreRefused)
{
    EXPECT_EQ(port.set_dtr(true), uart_error);
    EXPECT_EQ(port.set_rts(false), uart_error);
}

TEST(BootloaderPortOpen, FailsCleanlyForMissingDevices)
{
    const std::atomic<int> running{1};
    BootloaderPort port(running);
    // Covers a missing path, COM names with no number, a bad one or zero, a bare device name and
    // the empty name. One port object takes them all in turn and must still open a real device
    // afterwards.
    for (const char* name : {"/nonexistent/ttyS0", "COM", "COMx", "COM0", "ttyS0", ""})
        EXPECT_EQ(port.open(name), uart_error) << name;
    unsigned char byte;
    EXPECT_EQ(port.read(&byte, 1), uart_failed);  // nothing stayed open
    EXPECT_FALSE(port.is_open());
    PtyPair pty;
    EXPECT_EQ(port.open(pty.path().c_str()), uart_ok);
    port.close();
}

// An open that fails says on standard error which device and why.
TEST(BootloaderPortOpen, ErrorLinesNameTheDevice)
{
    const std::atomic<int> running{1};
    PtyPair pty;
    int holder = open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // Held through all the cases, so that the pseudo-terminal opens but fails at the lock step;
    // the missing path fails earlier, at open.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const struct {
        std::string name;
        std::string says;
    } cases[] = {
        {"/nonexistent/ttyS0", "/nonexistent/ttyS0: open: No such file or directory"},
        {pty.path(), pty.path() + ": lock: "},
        {"COMx", "COMx: no such port"},
    };
    for (const auto& c : cases) {
        BootloaderPort port(running);
        testing::internal::CaptureStderr();
        EXPECT_EQ(port.open(c.name.c_str()), uart_error);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("bootloader port " + c.says), std::string::npos) << said;
    }
    close(holder);
}

// A descriptor handed over by the terminal port comes without its path: the
// error lines name the device it is open on all the same.
TEST(BootloaderPortOpen, ErrorLinesOfAHandedDescriptorNameItsDevice)
{
    const std::atomic<int> running{1};
    PtyPair pty;
    int fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    BootloaderPort port(running);
    ASSERT_EQ(port.open_handed(fd), uart_ok);
    port.set_write_stall_bound(200ms);
    std::vector<unsigned char> data(4 * 1024 * 1024, 0x55);
    testing::internal::CaptureStderr();
    EXPECT_EQ(port.write(data.data(), static_cast<int>(data.size())), uart_error);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("bootloader port " + pty.path() + ": write: "), std::string::npos) << said;
    port.close();
}

// COM numbers start at 1 and ttyS numbers at 0, so COM5 is looked up as ttyS4. The link of that
// name leads to the pseudo-terminal, and QUELLPORT_DEVICES names the folder to search.
TEST(BootloaderPortOpen, FindsTheDeviceOfAComName)
{
    char templ[] = "/tmp/bootport-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::filesystem::path dir = templ;
    PtyPair pty;
    std::filesystem::create_symlink(pty.path(), dir / "ttyS4");
    setenv("QUELLPORT_DEVICES", dir.c_str(), 1);
    bool resolved = !com_device_path(5).empty();
    const std::atomic<int> running{1};
    BootloaderPort port(running);
    // The result is kept and checked last: GTEST_SKIP returns from the test, so the variable and
    // the folder must be cleaned up before it, or later tests would see them.
    int opened = resolved ? port.open("COM5") : uart_error;
    if (opened == uart_ok) port.close();
    unsetenv("QUELLPORT_DEVICES");
    std::filesystem::remove_all(dir);
    if (!resolved) GTEST_SKIP() << "COM names are not resolved in this build";
    EXPECT_EQ(opened, uart_ok);
}

}  // namespace
