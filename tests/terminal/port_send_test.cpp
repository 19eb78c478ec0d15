// A command typed while the terminal port closes (the user closes it, or a
// download takes the port over) must not reach whatever the descriptor number
// belongs to next: the bootloader port, the log file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "serial/terminal_link.h"
#include "serial/terminal_port.h"
#include "terminal/port_send.h"
#include "tests/support/pty_pair.h"
#include "tests/support/thread_state.h"
#include "tests/support/waiting.h"

namespace {

using namespace std::chrono_literals;

// Fills the line's output until the driver takes no more: a module that
// holds back the tool's output, so that the next write has to wait.
// The pseudo-terminal moves queued bytes on in the background, so the line
// counts as full only when it still takes nothing after a pause.
void fill_output(int fd)
{
    const std::string junk(4096, 'x');
    for (int settled = 0; settled < 3;) {
        bool took = false;
        while (::write(fd, junk.data(), junk.size()) > 0) took = true;
        settled = took ? 0 : settled + 1;
        std::this_thread::sleep_for(20ms);
    }
}

void drain_input(int master)
{
    char buf[4096];
    while (::read(master, buf, sizeof buf) > 0) {
    }
}

TEST(TerminalPortSend, ACommandHeldBackWhileThePortClosesGoesNowhereElse)
{
    PtyPair line;
    int port = open(line.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(port, 0);
    fcntl(line.master(), F_SETFL, O_NONBLOCK);
    fill_output(port);
    TerminalLink link;
    link.fd = port;

    const std::string command = "AT+WJOIN\r";
    std::atomic<pid_t> typist{0};
    std::atomic<bool> typed{false};
    std::thread typing([&] {
        typist = gettid();
        send_to_terminal_port(link, reinterpret_cast<const unsigned char*>(command.data()), command.size());
        typed = true;
    });
    // The write waits for room on the line when the port closes.
    const bool held_back =
        wait_until([&] { return typed.load() || (typist.load() != 0 && waits_in_poll(typist.load())); }) && !typed.load();
    if (!held_back) {
        typing.join();
        FAIL() << "the write did not wait for room on the line: the test did not hold it back";
    }

    link.close();
    EXPECT_EQ(link.fd, -1);
    // The next file the program opens takes the freed number.
    char path[] = "/tmp/quellport-reuse-XXXXXX";
    int next_owner = mkstemp(path);
    ASSERT_GE(next_owner, 0);
    if (next_owner != port) {
        ASSERT_EQ(dup2(next_owner, port), port);
        close(next_owner);
    }
    // The module takes its input again: a write still under way would go on now.
    drain_input(line.master());
    typing.join();

    struct stat st {};
    ASSERT_EQ(fstat(port, &st), 0);
    EXPECT_EQ(st.st_size, 0) << "the command went into the file that reused the port's number";
    close(port);
    unlink(path);
}

// A write the port refuses is reported with the system's reason and how
// much went.
TEST(TerminalPortSend, AFailedWriteIsReported)
{
    int read_only = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(read_only, 0);
    const unsigned char bytes[] = {'A', 'T', '\r'};
    testing::internal::CaptureStderr();
    IoResult r = send_to_port(read_only, bytes, sizeof bytes);
    const std::string said = testing::internal::GetCapturedStderr();
    close(read_only);
    EXPECT_EQ(r.error, EBADF);
    EXPECT_NE(said.find("write to the terminal port: Bad file descriptor (0 of 3 bytes sent)"), std::string::npos)
        << said;
}

TEST(TerminalPortSend, NothingIsSentOnAClosedPort)
{
    TerminalLink link;
    const unsigned char byte = 'A';
    EXPECT_FALSE(send_to_terminal_port(link, &byte, 1));
}

}  // namespace
