// The terminal port on a real pseudo-terminal: open, line settings, byte
// transparency, modem lines and the drain of waiting input.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include "serial/port_lock.h"
#include "serial/terminal_link.h"
#include "serial/terminal_port.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_port.h"
#include "tests/support/waiting.h"

namespace {
// COM numbers count from 1 and ttyS from 0: 5 opens ttyS4, and pty_com + 1 asks for ttyS5, which
// is not there.
constexpr int pty_com = 5;  // PtyPort publishes ttyS4

// The fixture owns the descriptor in fd and releases it at the end, where -1 means that there is
// none. A test that closes it or hands it on has to set fd to -1, or TearDown would release a
// number that is closed or belongs to something else.
class TerminalPort : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (fd >= 0) release_port(fd);
    }
    // Asks the device each time, so that the tests see what it took and not what was requested.
    termios settings()
    {
        termios t{};
        EXPECT_EQ(tcgetattr(fd, &t), 0);
        return t;
    }
    // Bytes queued for reading on fd, waiting until want arrived (bounded).
    int queued(int want)
    {
        int n = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Stops at a failed ioctl, at enough bytes or after 5 seconds, and returns the last count
        // in each case, so a caller that needs the bytes has to compare it. Sent bytes may take a
        // moment to reach the other end.
        while (ioctl(fd, FIONREAD, &n) == 0 && n < want && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return n;
    }
    PtyPort port;
    int fd = -1;
};

TEST_F(TerminalPort, MissingDeviceDoesNotOpen)
{
    EXPECT_EQ(open_terminal_port(pty_com + 1), -1);
    EXPECT_EQ(open_terminal_sequence(pty_com + 1, false, 115200), -1);
}

TEST_F(TerminalPort, IsLockedAgainstEveryOtherOpener)
{
    fd = open_terminal_sequence(pty_com, false, 115200);
    ASSERT_GE(fd, 0);
    // A second opener in this process stands for a second program: the
    // advisory lock belongs to the open, not to the process.
    errno = 0;
    EXPECT_EQ(open_terminal_port(pty_com), -1);
    EXPECT_TRUE(port_is_busy(errno)) << std::strerror(errno);
    // The exclusive mode refuses every other user; root passes it, and the
    // lock still stands.
    int other = ::open(port.link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (other < 0) {
        EXPECT_EQ(errno, EBUSY);
    } else {
        // This open has its own lock state, so flock refuses it although the process is the same;
        // closing it leaves the lock of fd alone.
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
        close(other);
    }

    TerminalLink link;
    link.fd = fd;
    fd = -1;
    link.close();
    fd = open_terminal_port(pty_com);
    EXPECT_GE(fd, 0) << "closing released the lock";
}

TEST_F(TerminalPort, APortHeldElsewhereNamesItsHolder)
{
    // The flock program opens the port, locks it and runs sleep, which inherits the open
    // descriptor. Both processes then hold the port, and either may be named below.
    ChildProcess holder({"flock", "--nonblock", port.link(), "sleep", "60"});
    ASSERT_TRUE(holder.started());
    // The program needs time to start, so the lock is tried until it is refused. A try that
    // succeeds ends with close, which gives the lock up again.
    ASSERT_TRUE(wait_until([&] {
        int probe = ::open(port.link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        bool held = flock(probe, LOCK_EX | LOCK_NB) != 0;
        close(probe);
        return held;
    }));
    EXPECT_EQ(open_terminal_sequence(pty_com, false, 115200), -1);
    EXPECT_TRUE(port_is_busy(errno)) << std::strerror(errno);
    std::string named = port_holder(port.link());
    EXPECT_TRUE(named.rfind("flock (PID ", 0) == 0 || named.rfind("sleep (PID ", 0) == 0) << named;
    EXPECT_EQ(port_holder(port.folder() + "/none"), "");
}

TEST_F(TerminalPort, AHandedBackDescriptorIsSetUpAgainWhileTheDeviceIsThere)
{
    fd = open_terminal_sequence(pty_com, false, 115200);
    ASSERT_GE(fd, 0);
    TerminalLink link;
    link.fd = fd;
    int handed = link.take();
    EXPECT_EQ(link.fd, -1);
    ASSERT_EQ(handed, fd);
    // The answer is the descriptor handed in, set to the new rate, and not a new one: a second
    // open would meet the lock still held on the first.
    EXPECT_EQ(resume_terminal_sequence(handed, pty_com, false, 38400), fd);
    termios t = settings();
    EXPECT_EQ(cfgetospeed(&t), B38400);
    EXPECT_EQ(open_terminal_port(pty_com), -1) << "the lock stayed with the descriptor";

    // The adapter is gone: its device no longer answers to COM5.
    ASSERT_EQ(unlink(port.link().c_str()), 0);
    errno = 0;
    // With the link removed, the refusal also releases the descriptor. That is why fd is cleared
    // at once, and why the link is put back: a new open then shows that the port is free.
    EXPECT_EQ(resume_terminal_sequence(fd, pty_com, false, 38400), -1);
    fd = -1;
    EXPECT_EQ(errno, ENODEV);
    ASSERT_EQ(symlink(port.slave_path().c_str(), port.link().c_str()), 0);
    fd = open_terminal_port(pty_com);
    EXPECT_GE(fd, 0) << "the refused descriptor was released";
}

TEST_F(TerminalPort, OpensNonBlockingWithEveryLineFunctionOff)
{
    // The driver starts cooked, with flow control both ways and even parity
    // with two stop bits, as a port left behind by another program can be.
    termios cooked{};
    // On Linux the settings asked for on the master are those of the slave side, so the port can
    // be put in this state before it is opened.
    ASSERT_EQ(tcgetattr(port.master(), &cooked), 0);
    cooked.c_lflag |= ECHO | ECHONL | ICANON | ISIG | IEXTEN;
    cooked.c_iflag |= ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY | ISTRIP | BRKINT | PARMRK | INPCK | IGNPAR;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_cflag |= CRTSCTS | PARENB | CSTOPB;
    ASSERT_EQ(tcsetattr(port.master(), TCSANOW, &cooked), 0);

    fd = open_terminal_port(pty_com);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    termios t = settings();
    EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY | ISTRIP | BRKINT | PARMRK | INPCK | IGNPAR),
              0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CREAD | CLOCAL | CRTSCTS), tcflag_t(CS8 | CREAD | CLOCAL));
    char byte;
    // Nothing was sent, so read has to fail at once with EAGAIN; a blocking descriptor could wait
    // here.
    EXPECT_EQ(read(fd, &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST_F(TerminalPort, EveryByteValuePassesUnchangedBothWays)
{
    fd = open_terminal_sequence(pty_com, false, 115200);
    ASSERT_GE(fd, 0);
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // Line ends in both orders and the usual control characters for interrupt, end of file, XON,
    // XOFF, suspend and erase, which a cooked terminal would act on. That makes 266 bytes in all.
    all += "\r\n\n\r\x03\x04\x11\x13\x1a\x7f";

    port.send(all);
    ASSERT_EQ(queued(static_cast<int>(all.size())), static_cast<int>(all.size()));
    std::string got(all.size() + 16, '\0');
    ASSERT_EQ(read(fd, got.data(), got.size()), static_cast<ssize_t>(all.size()));
    got.resize(all.size());
    EXPECT_EQ(got, all);
    // Checked before the port writes anything, as until then an echo is all that the master could
    // receive.
    EXPECT_EQ(port.receive(1, std::chrono::milliseconds(100)), "") << "the port echoed";

    ASSERT_EQ(write(fd, all.data(), all.size()), static_cast<ssize_t>(all.size()));
    EXPECT_EQ(port.receive(all.size()), all);
}

TEST_F(TerminalPort, OpenSequenceSetsRate8N1AndReadTimeout)
{
    fd = open_terminal_sequence(pty_com, false, 2000000);
    ASSERT_GE(fd, 0);
    termios t = settings();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B2000000));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B2000000));
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));
    EXPECT_EQ(t.c_iflag & INPCK, 0u);
    // VTIME counts tenths of a second: 150 is 15 seconds. With VMIN 0 a blocking read returns with
    // no bytes once that time has passed.
    EXPECT_EQ(t.c_cc[VTIME], 150);
    EXPECT_EQ(t.c_cc[VMIN], 0);
}

TEST_F(TerminalPort, OnlyRatesOfTheTableAreSet)
{
    fd = open_terminal_port(pty_com);
    ASSERT_GE(fd, 0);
    struct Case {
        int rate;
        speed_t code;
    };
    const Case table[] = {{2000000, B2000000}, {1000000, B1000000}, {921600, B921600}, {460800, B460800},
                          {115200, B115200},   {38400, B38400},     {19200, B19200},   {9600, B9600},
                          {4800, B4800},       {2400, B2400},       {1200, B1200},     {300, B300}};
    for (const Case& c : table) {
        set_speed(fd, c.rate);
        EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(settings())), c.code) << c.rate;
    }
    set_speed(fd, 9600);
    // 230400 and 57600 are usual rates but not in the table. Such a rate is passed over without a
    // message, and the 9600 set before stays.
    for (int other : {230400, 57600, 2000001, 0, -1}) {
        testing::internal::CaptureStderr();
        set_speed(fd, other);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << other;
        EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(settings())), speed_t(B9600)) << other;
    }
}

// Works on a termios structure alone: a pseudo-terminal would not keep seven bits or parity, so
// these fields could not be checked through one.
TEST(LineFields, CharacterSizeParityAndStopBits)
{
    struct Case {
        int databits, stopbits, parity;
        bool supported;
        tcflag_t cflags;  // of CSIZE | PARENB | PARODD | CSTOPB
        bool inpck;
        const char* diagnostic;
    };
    // Without parity PARODD means nothing and stays as it was.
    const Case cases[] = {
        {8, 1, 'n', true, CS8 | PARODD, false, ""},
        {8, 1, 'N', true, CS8 | PARODD, true, ""},
        {7, 1, 'e', true, CS7 | PARENB, true, ""},
        {7, 2, 'E', true, CS7 | PARENB | CSTOPB, true, ""},
        {8, 1, 'o', true, CS8 | PARENB | PARODD, true, ""},
        {8, 2, 'O', true, CS8 | PARENB | PARODD | CSTOPB, true, ""},
        {8, 1, 's', true, CS8 | PARODD, true, ""},
        {8, 2, 'S', true, CS8 | PARODD | CSTOPB, true, ""},
        {6, 1, 'n', false, 0, false, "Unsupported data size\n"},
        {8, 1, 'x', false, 0, false, "Unsupported parity\n"},
        {8, 3, 'n', false, 0, false, "Unsupported stop bits\n"},
    };
    for (const Case& c : cases) {
        termios t{};
        // The bits start out set, so that a row has to clear as well as set them: 7, 1, e must
        // drop PARODD and CSTOPB and keep CS7 and PARENB.
        t.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CREAD | CLOCAL;
        t.c_iflag = INPCK;
        t.c_cc[VTIME] = 1;
        t.c_cc[VMIN] = 1;
        testing::internal::CaptureStderr();
        bool supported = set_line_fields(t, c.databits, c.stopbits, c.parity);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.diagnostic) << char(c.parity);
        EXPECT_EQ(supported, c.supported) << char(c.parity);
        if (!c.supported) continue;
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.cflags) << char(c.parity);
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL)) << "other fields stay";
        // Small n turns the input parity check off, while N and the other supported letters have
        // it on.
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.inpck) << char(c.parity);
        EXPECT_EQ(t.c_cc[VTIME], 150);
        EXPECT_EQ(t.c_cc[VMIN], 0);
    }
}

TEST_F(TerminalPort, ParityIsAppliedAndReadBack)
{
    fd = open_terminal_port(pty_com);
    ASSERT_GE(fd, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_Parity(fd, 8, 2, 'n'), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(settings().c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8 | CSTOPB));

    // A pseudo-terminal carries 8-bit bytes only and keeps CS8 without parity
    // whatever it is told: the read-back shows that the settings did not take.
    testing::internal::CaptureStderr();
    // The return value is 1 all the same: tcsetattr succeeds when it could make some of the
    // changes, so here the difference shows on standard error alone.
    EXPECT_EQ(set_Parity(fd, 7, 1, 'e'), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SetupSerial 3: the device did not take the settings\n");
    EXPECT_EQ(settings().c_cflag & (CSIZE | PARENB), tcflag_t(CS8));

    testing::internal::CaptureStderr();
    EXPECT_EQ(set_Parity(fd, 8, 1, 'z'), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unsupported parity\n");
}

TEST_F(TerminalPort, SettingsOfAClosedDescriptorReportTheSystemsReason)
{
    struct Case {
        std::function<void()> call;
        const char* diagnostic;
    };
    // Starts at -1, so that the 0 expected at the end proves that set_Parity ran and reported its
    // failure.
    int result = -1;
    const Case cases[] = {
        {[&] { set_speed(-1, 115200); }, "tcsetattr fd1: Bad file descriptor\n"},
        {[&] { result = set_Parity(-1, 8, 1, 'n'); }, "SetupSerial 1: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        c.call();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.diagnostic);
    }
    EXPECT_EQ(result, 0);
}

TEST_F(TerminalPort, ModemLinesOfAPortWithoutThemFail)
{
    fd = open_terminal_port(pty_com);
    ASSERT_GE(fd, 0);
    // A pseudo-terminal has no modem lines, like a port wired without them.
    EXPECT_LT(set_uart_dtr(fd, 0), 0);
    EXPECT_LT(set_uart_rts(fd, 1), 0);
    EXPECT_LT(set_uart_dtr(-1, 1), 0);
    close(fd);
    fd = -1;
    int with_reset = open_terminal_sequence(pty_com, true, 115200);
    EXPECT_GE(with_reset, 0) << "the open goes on after a modem-line failure";
    if (with_reset >= 0) close(with_reset);
}

TEST_F(TerminalPort, ClearReceiveBufferDropsWhatWaits)
{
    fd = open_terminal_sequence(pty_com, false, 115200);
    ASSERT_GE(fd, 0);
    port.send(std::string(500, 'x'));
    ASSERT_EQ(queued(500), 500);
    ClearReceiveBuffer(fd);
    int left = -1;
    ASSERT_EQ(ioctl(fd, FIONREAD, &left), 0);
    EXPECT_EQ(left, 0);
    // Bytes sent after the clearing have to arrive whole. The buffer of 8 is zeroed, so a zero
    // follows the 5 bytes read and they can be compared as text.
    port.send("+OK\r\n");
    ASSERT_EQ(queued(5), 5);
    char reply[8] = {};
    EXPECT_EQ(read(fd, reply, sizeof reply), 5);
    EXPECT_STREQ(reply, "+OK\r\n");
    ClearReceiveBuffer(fd);  // nothing waits: returns at once
}

TEST_F(TerminalPort, ClearReceiveBufferEndsWhileTheModuleKeepsTalking)
{
    fd = open_terminal_sequence(pty_com, false, 115200);
    ASSERT_GE(fd, 0);
    std::atomic<bool> cleared{false};
    std::atomic<bool> writer_gave_up{false};
    std::thread module([&] {
        const std::string line(256, 'y');
        // A drain that waited for silence would hang the test. After 10 seconds the writer stops,
        // such a drain can then end, and the flag turns the hang into a failure.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cleared) {
            if (std::chrono::steady_clock::now() > give_up) {
                writer_gave_up = true;
                return;
            }
            pollfd p{port.master(), POLLOUT, 0};
            // Writes when the master has room, as a full one could block the thread; the limit of
            // 10 ms on the wait lets it look at cleared again.
            if (poll(&p, 1, 10) == 1) (void)!write(port.master(), line.data(), line.size());
        }
    });
    // The module has to be talking before the drain starts, or an empty buffer could end it at
    // once.
    queued(1);
    ClearReceiveBuffer(fd);
    // Set before join, as the writer would otherwise run on to its time limit.
    cleared = true;
    module.join();
    EXPECT_FALSE(writer_gave_up) << "the drain only ended when the module fell silent";
}
}  // namespace
