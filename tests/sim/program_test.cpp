// The program quellport-sim: its command line, its one line of output,
// its link and its end on a signal.
#include "tests/sim/test_line.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/wait.h>

namespace simtest {
namespace {

// The program started with a pipe on its standard output.
class Program {
public:
    // Forks and execs the simulator. args is taken by value so that the child owns writable
    // strings to point argv at. An empty runtime_dir leaves XDG_RUNTIME_DIR as the test itself has
    // it.
    explicit Program(std::vector<std::string> args, const std::string& runtime_dir = "")
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // Descriptor 1 now carries the write end, so both originals can go. A write end left
            // open in parent or child would keep read_all() from seeing end of file when the
            // program ends.
            dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            // Standard error is kept out of the pipe, so the tests compare standard output alone.
            dup2(null, 2);
            if (!runtime_dir.empty())
                setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(SIM_PROGRAM)};
            for (std::string& a : args)
                argv.push_back(a.data());
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            execv(SIM_PROGRAM, argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied
            // from the test process, and 127 differs from the 0 and 2 the tests expect.
            _exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Program()
    {
        // A negative status_ means wait() has not reaped the child. Once reaped, its pid may
        // belong to another process and must not be killed.
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }
    // Standard output up to the first line end (or its end), bounded.
    std::string read_line(std::chrono::milliseconds timeout = 5s) { return read(timeout, true); }
    std::string read_all(std::chrono::milliseconds timeout = 5s) { return read(timeout, false); }
    void signal(int sig) { kill(pid_, sig); }
    // The exit status, or -1 if it did not end within the timeout.
    int wait(std::chrono::milliseconds timeout = 5s)
    {
        const auto end = Clock::now() + timeout;
        int status = 0;
        // Polls every 5 ms, since waitpid itself has no timeout. After a timeout status_ stays -1,
        // which leaves the kill to the destructor.
        while (Clock::now() < end) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // An end by signal becomes 128, not -1, so it still counts as reaped and cannot
                // pass for a clean exit 0.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
                return status_;
            }
            std::this_thread::sleep_for(5ms);
        }
        return -1;
    }

private:
    // Collects output until the line end (if one_line), end of file or the deadline. A timeout is
    // not reported apart: the caller gets whatever had come by then.
    std::string read(std::chrono::milliseconds timeout, bool one_line)
    {
        std::string text;
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end && !(one_line && text.find('\n') != std::string::npos)) {
            pollfd p{out_, POLLIN, 0};
            // Waits in slices of 20 ms so that the deadline is checked again even when nothing
            // arrives.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char c[4096];
            // Reading one byte at a time for a line leaves everything after the line end in the
            // pipe for a later read.
            const ssize_t n = ::read(out_, c, one_line ? 1 : sizeof c);
            if (n <= 0)
                break;
            text.append(c, static_cast<size_t>(n));
        }
        return text;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    // Exit status once wait() has reaped the child, -1 until then.
    int status_ = -1;
};

TEST(SimProgram, PublishesItsLinkPrintsOneLineAndCleansUpOnSigterm)
{
    TempDir dir;
    Program program({"--dir", dir.path(), "--index", "3", "--chip", "w800"});
    const std::string link = dir.path() + "/ttyS3";
    // The indexes differ by one: --index 3 gives ttyS3 but COM4. Waiting for this line also makes
    // sure the link is published before it is checked and opened.
    EXPECT_EQ(program.read_line(), link + " COM4 " + dir.path() + "\n");
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    TestLine line;
    // The line is opened before the reset, so the banner that follows has a reader.
    ASSERT_TRUE(line.open(link, 115200));
    // SIGUSR1 is the module's reset button.
    program.signal(SIGUSR1);
    EXPECT_NE(line.read_until("ready\r\n").find("W800 quellport-sim"), std::string::npos);
    line.write("AT+QMAC=?\r");
    EXPECT_EQ(line.read_until("\r\n\r\n"), "+OK=286DCD5A0102\r\n\r\n");
    program.signal(SIGTERM);
    // Exit 0 shows that the program caught SIGTERM and ended by itself; killed by it, wait() would
    // return 128.
    EXPECT_EQ(program.wait(), 0);
    // symlink_status looks at the link itself. Following it would report a dangling link, left
    // behind, as gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(SimProgram, MakesAndRemovesItsOwnFolderInTheRuntimeDirectory)
{
    TempDir runtime;
    // Without --dir the program picks its folder from XDG_RUNTIME_DIR, and without --index it
    // starts at ttyS0, COM1.
    Program program({}, runtime.path());
    const std::string line = program.read_line();
    std::istringstream fields(line);
    std::string device, com, dir;
    fields >> device >> com >> dir;
    // rfind with position 0 can match only at the start, so 0 means the path has this prefix; what
    // follows the dot is left open.
    EXPECT_EQ(dir.rfind(runtime.path() + "/quellport-sim.", 0), 0u) << line;
    EXPECT_EQ(device, dir + "/ttyS0");
    EXPECT_EQ(com, "COM1");
    program.signal(SIGINT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(SimProgram, HelpListsEveryOption)
{
    Program program({"--help"});
    // Read to the end before waiting: a program blocked on a full pipe would never exit.
    const std::string help = program.read_all();
    EXPECT_EQ(program.wait(), 0);
    for (const char* option :
         {"--dir", "--index", "--chip", "--firmware", "--mac", "--mac-prefix", "--console-rate", "--pace",
          "--log-rate", "--flood", "--esc-window", "--prompt-interval", "--erase-secboot", "--erase-image",
          "--erase-full", "--block-time", "--secboot-erased", "--flash-out", "--silent-at", "--split-replies",
          "--late-empty-line", "--error-reply", "--nak-every", "--nak-run", "--bad-reply", "--eot-nak",
          "--stall-after", "--no-prompt", "--vanish-after"}) {
        // The space keeps a longer name from standing in for a shorter one: "--mac-prefix" does
        // not satisfy "--mac ".
        EXPECT_NE(help.find(std::string(option) + " "), std::string::npos) << option;
    }
}

TEST(SimProgram, RefusesABadCommandLine)
{
    Program program({"--chip", "w700"});
    EXPECT_EQ(program.wait(), 2);
}

// One command line and the test its parsed options must pass.
struct OptionCase {
    std::vector<std::string> args;
    std::function<bool(const qpsim::Options&)> check;
};

TEST(SimOptions, EachOptionSetsItsField)
{
    using O = const qpsim::Options&;
    // Some values are converted or filled in: --bad-reply reads hex, so "43" is 0x43, and
    // --error-reply takes "name=code", with code -4 when only the name is given.
    const OptionCase cases[] = {
        {{"--chip", "w800"}, [](O o) { return o.chip == qpsim::Chip::w800; }},
        {{"--firmware", "rtthread"}, [](O o) { return o.firmware == qpsim::Firmware::rtthread; }},
        {{"--firmware", "esp"}, [](O o) { return o.firmware == qpsim::Firmware::esp; }},
        {{"--mac", "00:11:22:33:44:55"}, [](O o) { return o.mac == "00:11:22:33:44:55"; }},
        {{"--mac-prefix", "mac="}, [](O o) { return o.mac_prefix == "mac="; }},
        {{"--console-rate", "9600"}, [](O o) { return o.console_rate == 9600; }},
        {{"--pace"}, [](O o) { return o.pace; }},
        {{"--log-rate", "2.5"}, [](O o) { return o.log_rate == 2.5; }},
        {{"--flood", "100000"}, [](O o) { return o.flood_rate == 100000; }},
        {{"--esc-window", "250"}, [](O o) { return o.esc_window_ms == 250; }},
        {{"--prompt-interval", "7"}, [](O o) { return o.prompt_interval_ms == 7; }},
        {{"--erase-secboot", "1"}, [](O o) { return o.erase_secboot_ms == 1; }},
        {{"--erase-image", "2"}, [](O o) { return o.erase_image_ms == 2; }},
        {{"--erase-full", "3"}, [](O o) { return o.erase_full_ms == 3; }},
        {{"--block-time", "4"}, [](O o) { return o.block_time_ms == 4; }},
        {{"--secboot-erased"}, [](O o) { return o.secboot_erased; }},
        {{"--flash-out", "/x/y"}, [](O o) { return o.flash_out == "/x/y"; }},
        {{"--silent-at"}, [](O o) { return o.faults.silent_at; }},
        {{"--split-replies", "30"}, [](O o) { return o.faults.split_replies_ms == 30; }},
        {{"--late-empty-line", "40"}, [](O o) { return o.faults.late_empty_line_ms == 40; }},
        {{"--error-reply", "KEY"}, [](O o) { return o.faults.error_command == "KEY" && o.faults.error_code == -4; }},
        {{"--error-reply", "ssid=-5"}, [](O o) { return o.faults.error_command == "ssid" && o.faults.error_code == -5; }},
        {{"--nak-every", "5"}, [](O o) { return o.faults.nak_every == 5; }},
        {{"--nak-run", "101"}, [](O o) { return o.faults.nak_run == 101; }},
        {{"--bad-reply", "43"}, [](O o) { return o.faults.bad_reply_byte == 0x43; }},
        {{"--eot-nak"}, [](O o) { return o.faults.eot_nak; }},
        {{"--stall-after", "0"}, [](O o) { return o.faults.stall_after_blocks == 0; }},
        {{"--no-prompt"}, [](O o) { return o.faults.no_prompt; }},
        {{"--vanish-after", "500"}, [](O o) { return o.faults.vanish_after_ms == 500; }},
    };
    for (const OptionCase& c : cases) {
        // Fresh options for each case, so no field set by an earlier one can satisfy a later
        // check.
        qpsim::Options options;
        std::string dir, error;
        int index = -1;
        EXPECT_TRUE(qpsim::parse_options(c.args, options, dir, index, error)) << c.args[0] << ": " << error;
        EXPECT_TRUE(c.check(options)) << c.args[0];
    }
}

TEST(SimOptions, RefusesBadValues)
{
    // Near misses among them: "00112233445G" has twelve characters but G is no hex digit, 256 is
    // one past a byte, "1FF" needs more than one byte, "=-4" names no command and "--nak-every"
    // lacks its value.
    const std::vector<std::vector<std::string>> cases = {
        {"--chip", "w700"}, {"--firmware", "linux"}, {"--mac", "0011"}, {"--mac", "00112233445G"},
        {"--mac-prefix", "MA"}, {"--index", "-1"}, {"--index", "256"}, {"--log-rate", "x"},
        {"--prompt-interval", "-5"}, {"--bad-reply", "1FF"}, {"--error-reply", "=-4"},
        {"--nak-every"}, {"--unknown"},
    };
    for (const auto& args : cases) {
        qpsim::Options options;
        std::string dir, error;
        int index = -1;
        EXPECT_FALSE(qpsim::parse_options(args, options, dir, index, error)) << args[0];
        // A refusal must also say why.
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace simtest
