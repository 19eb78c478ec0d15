// One AT exchange on a real pseudo-terminal: the test plays the module and
// hands over its answer piece by piece, each piece in a read of its own.
#include "atconf/at_exchange.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "tests/support/pty_pair.h"
#include "tests/support/waiting.h"

namespace {

constexpr char command[] = "AT+WPRT=?\r\n";
constexpr char untouched[] = "before";

// Read system calls made so far by thread tid of this process.
long long read_calls(pid_t tid)
{
    std::ifstream io("/proc/self/task/" + std::to_string(tid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

int queued(int fd)
{
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// What is left in the port up to the mark '#', read once the exchange is over.
int bytes_before_mark(int fd)
{
    int count = 0;
    char byte = 0;
    bool marked = wait_until([&] {
        while (read(fd, &byte, 1) == 1) {
            if (byte == '#') return true;
            ++count;
        }
        return false;
    });
    EXPECT_TRUE(marked);
    return count;
}

struct Outcome {
    int result = 0;
    std::string status;
    int ok_offset = -1;  // where the "+OK" position points, -1 for none
    int left = 0;        // bytes the exchange left in the port (not after a hang-up)
    std::string reply;   // what the reply buffer holds
};

// Runs one exchange with reply size size while the module sends pieces, each
// only after the exchange has read the one before; then, with hang_up, the
// module's end of the line closes.
Outcome run_exchange(const std::vector<std::string>& pieces, int size = at_reply_size, bool hang_up = false)
{
    PtyPair pty;
    int fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    HeadlessWindow window;
    window.set_text(idc::status, untouched);
    std::vector<char> reply(static_cast<std::size_t>(size) + 1, '\0');
    char* ok = nullptr;
    Outcome out;
    std::atomic<bool> done{false};
    std::atomic<pid_t> tid{0};
    std::thread module_side([&] {
        tid = gettid();
        out.result = send_atcmd_with_resp(window, fd, command, reply.data(), &ok, size);
        done = true;
    });
    EXPECT_EQ(pty.receive(std::strlen(command)), command);
    EXPECT_TRUE(wait_until([&] { return tid != 0; }));
    for (const std::string& piece : pieces) {
        long long before = read_calls(tid);
        pty.send(piece);
        EXPECT_TRUE(wait_until([&] { return done || (read_calls(tid) > before && queued(fd) == 0); }));
    }
    if (hang_up) pty.close_master();
    module_side.join();
    out.status = window.text(idc::status);
    out.ok_offset = ok ? static_cast<int>(ok - reply.data()) : -1;
    out.reply = reply.data();
    if (!hang_up) {
        // Bytes in flight arrive before a last one sent behind them.
        pty.send("#");
        out.left = bytes_before_mark(fd);
    }
    close(fd);
    return out;
}

struct Case {
    const char* what;
    std::vector<std::string> pieces;
    int result;
    std::string status;
    int ok_offset;
    int left;
    int size = at_reply_size;
    bool hang_up = false;
};

TEST(AtExchange, JudgesTheFirstAnswerLine)
{
    const Case cases[] = {
        {"answer in one piece", {"+OK=0\r\n\r\n"}, at_ok, untouched, 0, 0},
        {"value in two reads", {"+OK=1,", "6\r\n"}, at_ok, untouched, 0, 0},
        {"CR ending one read, LF starting the next", {"+OK=1\r", "\n", "\r\n"}, at_ok, untouched, 0, 2},
        {"a reply byte by byte", {"\r", "\n", "+", "O", "K", "\r", "\n", "\r", "\n"}, at_ok, untouched, 0, 2},
        {"the previous answer's empty line alone first", {"\r\n", "+OK=0\r\n"}, at_ok, untouched, 0, 0},
        {"that empty line with the answer's first bytes", {"\r\n+OK=0,", "0,\r\n"}, at_ok, untouched, 0, 0},
        {"line ends in pieces before the answer", {"\r", "\r\n", "+OK\r\n"}, at_ok, untouched, 0, 0},
        {"a zero byte before the answer", {std::string("\0+OK\r\n", 6)}, at_ok, untouched, 1, 0},
        // The answer is the first line that begins "+OK" or "+ERR"; the lines
        // before it answer nothing.
        {"echo in a read of its own", {"AT+WPRT=?\r\n", "+OK=0\r\n"}, at_ok, untouched, 0, 0},
        {"echo in the answer's read", {"AT+WPRT=?\r\n+OK=4\r\n"}, at_ok, untouched, 0, 0},
        // A module echoes each byte as it comes and answers at the CR: its
        // answer comes between the echo's CR and LF.
        {"echo ended by the CR alone", {"AT+WPRT=?\r", "+OK=0\r\n\r\n", "\n"}, at_ok, untouched, 0, 1},
        {"a line of the module's own first", {"x\r\n+OK=3\r\n"}, at_ok, untouched, 0, 0},
        {"lines of its own in pieces", {"+EVT=1\r", "\nlog: ", "up\r\n+O", "K\r\n"}, at_ok, untouched, 0, 0},
        {"lines of its own and no answer", {"ERROR\r\n", "busy\r\n"}, at_timed_out, "接收AT指令[AT+WPRT=?]回复超时!", -1, 0},
        {"error code", {"+ERR=-4\r\n\r\n"}, at_error_code, "AT指令[AT+WPRT=?]接收到错误回复码[-4]!", -1, 0},
        {"error code behind a line of its own", {"busy\r\n+ERR=12\r\n"}, at_error_code,
         "AT指令[AT+WPRT=?]接收到错误回复码[12]!", -1, 0},
        {"error line without a code", {"+ERR\r\n"}, at_bad_reply, "AT指令[AT+WPRT=?]回复格式[+ERR\r\n]错误!!", -1, 0},
        {"full buffer without a line end", {"+OK=123456789"}, at_read_failed, "接收AT指令[AT+WPRT=?]回复失败!", -1, 5, 8},
        {"line hung up", {}, at_read_failed, "接收AT指令[AT+WPRT=?]回复失败!", -1, 0, at_reply_size, true},
        {"silent module", {}, at_timed_out, "接收AT指令[AT+WPRT=?]回复超时!", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome got = run_exchange(c.pieces, c.size, c.hang_up);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.ok_offset, c.ok_offset);
        EXPECT_EQ(got.left, c.left);
    }
}

// The answer line is all that stays in the reply: what came behind it in
// the same reads answers nothing, as the lines before it do not.
TEST(AtExchange, TheReplyHoldsTheAnswerLineAlone)
{
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::string reply;
    } cases[] = {
        {"its empty line behind it", {"+OK=0\r\n\r\n"}, "+OK=0\r\n"},
        {"a line of the module's own behind it", {"+OK=1\r\n\r\n+EVT=WIFI_SCAN_DONE\r\n"}, "+OK=1\r\n"},
        {"an echo before it and text behind it", {"AT+WPRT=?\r\n+OK=2\r\n=0\r\n"}, "+OK=2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome got = run_exchange(c.pieces);
        EXPECT_EQ(got.result, at_ok);
        EXPECT_EQ(got.reply, c.reply);
    }
}

TEST(AtExchange, AWriteThatFailsReadsNothing)
{
    HeadlessWindow window;
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char reply[at_reply_buffer_size];
    char* ok = nullptr;
    EXPECT_EQ(send_atcmd_with_resp(window, fd, command, reply, &ok, at_reply_size), at_send_failed);
    EXPECT_EQ(window.text(idc::status), "发送AT指令[AT+WPRT=?]失败!");
    EXPECT_EQ(ok, nullptr);
    close(fd);
}

bool valid_utf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// The status texts quote the reply; a long one is cut inside the quote, at a
// character boundary, and the text keeps its frame.
TEST(AtExchange, AnOverLongStatusTextIsCutInsideItsQuote)
{
    std::string wide = "+ERR";  // an answer line that fits no command
    while (wide.size() + 3 + 2 <= static_cast<std::size_t>(at_reply_size)) wide += "中";
    Outcome bad = run_exchange({wide + "\r\n"});
    EXPECT_EQ(bad.result, at_bad_reply);
    EXPECT_LT(bad.status.size(), 1028u);
    EXPECT_TRUE(valid_utf8(bad.status));
    EXPECT_EQ(bad.status.rfind("AT指令[AT+WPRT=?]回复格式[+ERR中中", 0), 0u);
    EXPECT_TRUE(bad.status.ends_with("中]错误!!")) << bad.status.substr(bad.status.size() - 20);

    // A reply that never ends its line: reads without a line end run out
    // only for a buffer larger than the callers'.
    std::vector<std::string> bytes(1031, "x");
    Outcome endless = run_exchange(bytes, 1100);
    EXPECT_EQ(endless.result, at_no_line_end);
    EXPECT_LT(endless.status.size(), 1028u);
    EXPECT_TRUE(endless.status.ends_with("xx]错误!")) << endless.status.substr(endless.status.size() - 20);
}

}  // namespace
