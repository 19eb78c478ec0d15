// The log file: bytes as they came, a stamp before every line, the opening
// modes, and the two buttons that hand the log to the file browser.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "terminal/logfile.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_port.h"
#include "tests/support/waiting.h"

namespace {
const std::regex stamp(R"(<(\d{4})\.(\d{2})\.(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{6})> )");

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string stamps_as_s(const std::string& text)
{
    return std::regex_replace(text, stamp, "<S>");
}

// Microseconds since the epoch of a stamp in local time.
long long stamp_time(const std::smatch& m)
{
    std::tm t{};
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t)) * 1000000 + std::stoll(m[7]);
}

long long now_us()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(work.path().c_str()), 0);
    }
    void TearDown() override
    {
        file.close();
        ASSERT_EQ(chdir(std::filesystem::temp_directory_path().c_str()), 0);
    }
    // The chunks written to a fresh file; what the file holds.
    std::string logged(const std::vector<std::string>& chunks)
    {
        std::FILE* fp = std::tmpfile();
        for (const std::string& c : chunks)
            EXPECT_EQ(save2logfile(fp, reinterpret_cast<const unsigned char*>(c.data()), static_cast<int>(c.size()), stamp_due),
                      0);
        std::string out(static_cast<std::size_t>(std::ftell(fp)), '\0');
        std::rewind(fp);
        EXPECT_EQ(std::fread(out.data(), 1, out.size(), fp), out.size());
        std::fclose(fp);
        return out;
    }
    TempDir work;
    HeadlessWindow window;
    ConsoleLog file;
    bool stamp_due = true;  // save2logfile's, from one call to the next
};

TEST_F(LogFile, EveryLineGetsAStampBeforeItsFirstByte)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::string file;
    };
    const Case cases[] = {
        {"CR LF stays", {"ab\r\ncd"}, "<S>ab\r\n<S>cd"},
        {"line end at the chunk's end", {"ab\n", "cd"}, "<S>ab\n<S>cd"},
        {"lines across chunks", {"a", "b\nc\n", "d"}, "<S>ab\n<S>c\n<S>d"},
        {"empty lines", {"\n\n"}, "<S>\n<S>\n"},
        {"bytes as they came", {"\x1b[31mE\r\0\xff\n"s}, "<S>\x1b[31mE\r\0\xff\n"s},
        {"a lone CR starts no line", {"a\rb\n"}, "<S>a\rb\n"},
        {"nothing written, nothing stamped", {"", "x"}, "<S>x"},
    };
    for (const Case& c : cases) {
        stamp_due = true;
        EXPECT_EQ(stamps_as_s(logged(c.chunks)), c.file) << c.name;
    }
}

TEST_F(LogFile, StampCarriesTheLocalTimeOfItsLine)
{
    long long before = now_us();
    std::string first = logged({"a\n"});
    long long between = now_us();
    std::string second = logged({"b"});
    long long after = now_us();

    std::smatch m;
    ASSERT_TRUE(std::regex_search(first, m, stamp)) << first;
    EXPECT_EQ(m.position(0), 0);
    EXPECT_GE(stamp_time(m), before);
    EXPECT_LE(stamp_time(m), between);
    ASSERT_TRUE(std::regex_search(second, m, stamp)) << second;
    EXPECT_GE(stamp_time(m), between) << "the stamp of a line is written with its first byte";
    EXPECT_LE(stamp_time(m), after);
}

TEST_F(LogFile, StampsOnBothSidesOfASecondCarryTheirOwnSecond)
{
    // The date and second of a stamp are formatted once per second: a line
    // written in the next second must not get the previous one.
    auto second_now = [] { return now_us() / 1000000; };
    std::smatch m;
    for (int i = 0; i < 2; ++i) {
        const long long start = second_now();
        ASSERT_TRUE(wait_until([&] { return second_now() != start; }));
        const long long before = now_us();
        const std::string line = logged({"tick\n"});
        const long long after = now_us();
        ASSERT_TRUE(std::regex_search(line, m, stamp)) << line;
        EXPECT_GE(stamp_time(m), before) << line;
        EXPECT_LE(stamp_time(m), after) << line;
    }
}

TEST_F(LogFile, OpensInTheLogsFolderByPortNumber)
{
    ASSERT_TRUE(file.open(window, 3, false));
    const unsigned char line[] = "x\n";
    file.chunk(window, line, 2);
    file.close();
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(stamps_as_s(read_file("logs/w600_com3.log")), "<S>x\n");
}

TEST_F(LogFile, AppendModeKeepsOverwriteModeEmpties)
{
    mkdir("logs", 0777);
    std::ofstream("logs/w600_com4.log") << "earlier\n";
    ASSERT_TRUE(file.open(window, 4, true));
    file.close();
    EXPECT_EQ(read_file("logs/w600_com4.log"), "earlier\n");

    ASSERT_TRUE(file.open(window, 4, false));
    file.close();
    EXPECT_EQ(read_file("logs/w600_com4.log"), "");
    EXPECT_EQ(read_file("logs/w600_com4.log.1"), "earlier\n");
}

TEST_F(LogFile, AReopenKeepsTheEarlierLogOneGenerationBack)
{
    // Each open of the port in overwrite mode, and what it logs.
    struct Open {
        bool append;
        std::string logged;
        std::string log, kept;  // the log and its .1 afterwards
    };
    const Open opens[] = {
        {false, "first\n", "<S>first\n", ""},
        {false, "second\n", "<S>second\n", "<S>first\n"},
        {false, "third\n", "<S>third\n", "<S>second\n"},
        {true, "more\n", "<S>third\n<S>more\n", "<S>second\n"},
        {false, "", "", "<S>third\n<S>more\n"},
        {false, "", "", "<S>third\n<S>more\n"},  // an empty log is not worth keeping
        {false, "fourth\n", "<S>fourth\n", "<S>third\n<S>more\n"},
    };
    int n = 0;
    for (const Open& o : opens) {
        SCOPED_TRACE("open " + std::to_string(++n));
        ASSERT_TRUE(file.open(window, 2, o.append));
        file.chunk(window, reinterpret_cast<const unsigned char*>(o.logged.data()), static_cast<int>(o.logged.size()));
        file.close();
        EXPECT_EQ(stamps_as_s(read_file("logs/w600_com2.log")), o.log);
        EXPECT_EQ(stamps_as_s(read_file("logs/w600_com2.log.1")), o.kept);
    }
}

bool locked_by_someone(const char* path)
{
    int probe = ::open(path, O_RDONLY | O_CLOEXEC);
    bool held = flock(probe, LOCK_EX | LOCK_NB) != 0;
    ::close(probe);
    return held;
}

TEST_F(LogFile, TheNewLogIsLockedAndTheKeptOneIsFree)
{
    mkdir("logs", 0777);
    std::ofstream("logs/w600_com5.log") << "earlier\n";
    ASSERT_TRUE(file.open(window, 5, false));
    EXPECT_TRUE(locked_by_someone("logs/w600_com5.log"));
    EXPECT_FALSE(locked_by_someone("logs/w600_com5.log.1"));
    const unsigned char line[] = "now\n";
    file.chunk(window, line, 4);
    file.flush(window);
    EXPECT_EQ(file.whole_size(), static_cast<off_t>(read_file("logs/w600_com5.log").size()))
        << "the size is the new log's";
    file.close();
    EXPECT_EQ(read_file("logs/w600_com5.log.1"), "earlier\n");
}

TEST_F(LogFile, BufferedChunksReachTheFileWhenDueWhenTheyFillTheBufferAndAtClose)
{
    using std::chrono::milliseconds;
    ASSERT_TRUE(file.open(window, 9, false));
    const std::string line = "a console line\n";
    auto log = [&] { file.chunk(window, reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size())); };
    auto lines_in_file = [] { return stamps_as_s(read_file("logs/w600_com9.log")).size() / std::string("<S>a console line\n").size(); };

    EXPECT_EQ(file.due_in(milliseconds(300)), milliseconds(300)) << "nothing waits";
    log();
    const milliseconds due = file.due_in(milliseconds(300));
    EXPECT_GT(due, milliseconds(0));
    EXPECT_LE(due, milliseconds(100));
    file.flush_when_due(window);
    EXPECT_EQ(lines_in_file(), 0u) << "not due yet";
    std::this_thread::sleep_for(due);
    EXPECT_EQ(file.due_in(milliseconds(300)), milliseconds(0));
    file.flush_when_due(window);
    EXPECT_EQ(lines_in_file(), 1u);

    // 16 KiB waiting go out at once, however young.
    std::size_t logged = 1;
    while (lines_in_file() == 1 && logged < 2000) {
        log();
        ++logged;
    }
    EXPECT_EQ(lines_in_file(), logged);
    EXPECT_GE(file.whole_size(), 16 * 1024);
    log();
    file.close();
    EXPECT_EQ(lines_in_file(), logged + 1) << "the close writes out the rest";
}

TEST_F(LogFile, AnEarlierLogThatCannotBeKeptIsNotOverwritten)
{
    mkdir("logs", 0777);
    std::ofstream("logs/w600_com3.log") << "earlier\n";
    ASSERT_EQ(mkdir("logs/w600_com3.log.1", 0700), 0);
    std::ofstream("logs/w600_com3.log.1/inside") << "x";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.open(window, 3, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "log file logs/w600_com3.log: rename to logs/w600_com3.log.1: Is a directory\n");
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(window.text(idc::status), "创建日志文件失败!");
    EXPECT_EQ(read_file("logs/w600_com3.log"), "earlier\n");
    EXPECT_FALSE(locked_by_someone("logs/w600_com3.log"));
}

TEST_F(LogFile, ANewLogStartsAtALineStart)
{
    // The last log of the run ended inside a line; the next one, appended
    // to or emptied, still stamps its first line.
    for (bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "overwrite");
        ASSERT_TRUE(file.open(window, 1, append));
        const unsigned char part[] = "abc";
        file.chunk(window, part, 3);
        file.close();
        ASSERT_TRUE(file.open(window, 1, append));
        const unsigned char rest[] = "def\nghi";
        file.chunk(window, rest, 7);
        file.close();
        EXPECT_EQ(stamps_as_s(read_file("logs/w600_com1.log")), append ? "<S>abc<S>def\n<S>ghi" : "<S>def\n<S>ghi");
        std::filesystem::remove("logs/w600_com1.log");
    }
}

TEST_F(LogFile, ASecondWriterIsRefused)
{
    // Another program writes the log of the same port (a second window on
    // it): this opening is refused before it empties that program's file.
    mkdir("logs", 0777);
    std::ofstream("logs/w600_com6.log") << "theirs\n";
    ChildProcess other({"flock", "--nonblock", "logs/w600_com6.log", "sleep", "60"});
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(wait_until([] {
        int probe = ::open("logs/w600_com6.log", O_RDONLY | O_CLOEXEC);
        bool held = flock(probe, LOCK_EX | LOCK_NB) != 0;
        ::close(probe);
        return held;
    }));
    HeadlessWindow english(Language::en);
    for (bool append : {false, true}) {
        window.set_text(idc::status, "");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(file.open(window, 6, append));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "log file logs/w600_com6.log: flock: another program writes it\n");
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(window.text(idc::status), "日志文件正被其他程序写入，未保存日志!");
        EXPECT_EQ(read_file("logs/w600_com6.log"), "theirs\n");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(file.open(english, 6, append));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(english.text(idc::status), "Another program is writing the log file, no log is saved!");
    }
}

TEST_F(LogFile, OnlyARegularFileIsALog)
{
    mkdir("logs", 0777);
    ASSERT_EQ(mkfifo("logs/w600_com7.log", 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.open(window, 7, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "log file logs/w600_com7.log: open: not a regular file\n");
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(window.text(idc::status), "创建日志文件失败!");
    HeadlessWindow english(Language::en);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.open(english, 7, false));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(english.text(idc::status), "Cannot create the log file!");
}

// Runs body in a child process, standard error into errors_path: its exit
// status, or -1 when a signal ended it (SIGXFSZ, for one).
int run_in_child(const std::function<int()>& body, const std::string& errors_path)
{
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) return -2;
    if (child == 0) {
        int errors = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(errors, STDERR_FILENO);
        int status = body();
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int cannot_set_up = 77;

TEST_F(LogFile, AWriteErrorEndsTheLogWithNothingPartial)
{
    // A file-size limit and a full filesystem make the log's writes fail
    // part-way; each runs in a child so that the limit or the mount stays
    // there. The program ignores SIGXFSZ (its window's set-up does), so the
    // child does too.
    struct Case {
        const char* what;
        std::function<bool()> set_up;
        const char* reason;
    };
    const Case cases[] = {
        {"file-size limit",
         [] {
             mkdir("logs", 0777);
             rlimit limit{6000, 6000};
             return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         "File too large"},
        {"full filesystem",
         [] {
             mkdir("logs", 0777);
             return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    mount("tmpfs", "logs", "tmpfs", 0, "size=16k") == 0;
         },
         "No space left on device"},
    };
    // Each chunk written out at once (the file then holds every chunk taken
    // before the failure), or left to the buffer, which goes out once it
    // holds enough (the file then holds whole chunks only); the status text
    // in the window's language.
    struct Run {
        bool each_chunk;
        Language language;
        const char* status;
    };
    const Run runs[] = {{true, Language::zh, "写入日志文件失败，已停止保存日志!"},
                        {false, Language::en, "Writing the log file failed, logging stopped!"}};
    for (const Case& c : cases)
        for (const Run& run : runs) {
            const bool each_chunk = run.each_chunk;
            SCOPED_TRACE(std::string(c.what) + (each_chunk ? ", each chunk flushed" : ", buffered"));
            std::string errors_path = work.path() + "/errors";
            std::filesystem::remove_all(work.path() + "/logs");
            int status = run_in_child(
                [&] {
                    if (!c.set_up()) {
                        std::perror("set-up");
                        return cannot_set_up;
                    }
                    HeadlessWindow w(run.language);
                    int reports = 0;
                    w.on_set_text = [&](int id, const std::string&) { reports += id == idc::status; };
                    ConsoleLog written;
                    if (!written.open(w, 8, false)) return 10;
                    const std::string line = "console line of the module, long enough to fill a disk in a few hundred\r\n";
                    int whole = 0;
                    while (written.is_open() && whole < 100000) {
                        written.chunk(w, reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
                        if (each_chunk) written.flush(w);
                        if (written.is_open()) ++whole;
                    }
                    if (written.is_open() || whole == 0) return 11;
                    if (w.text(idc::status) != run.status) return 12;
                    written.chunk(w, reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
                    if (reports != 1) return 13;
                    const std::string log = stamps_as_s(read_file("logs/w600_com8.log"));
                    const std::size_t kept = each_chunk ? static_cast<std::size_t>(whole) : log.size() / (line.size() + 3);
                    std::string expected;
                    for (std::size_t i = 0; i < kept; ++i) expected += "<S>" + line;
                    if (log != expected) return 14;
                    return 0;
                },
                errors_path);
            if (status == cannot_set_up) {
                std::printf("[ SKIPPED  ] %s: this machine does not let the test set it up: %s", c.what,
                            read_file(errors_path).c_str());
                continue;
            }
            EXPECT_EQ(status, 0) << "11 still open, 12 no status text, 13 said more than once, 14 the file holds a torn "
                                    "chunk, -1 killed by a signal";
            std::string errors = read_file(errors_path);
            EXPECT_EQ(errors, std::string("log file logs/w600_com8.log: ") + c.reason +
                                  "; logging stopped until the port is opened again\n");
        }
}

TEST_F(LogFile, FailureToCreateIsReportedWithTheOperationAndTheReason)
{
    // Run as root, permissions stop nothing: a file in the way of the folder,
    // and a working folder that has been removed, make the folder or the
    // file fail.
    struct Case {
        const char* what;
        std::function<void()> set_up;
        std::string errors;
    };
    const Case cases[] = {
        {"a file in the way", [] { std::ofstream("logs") << "a file in the way"; },
         "log file logs/w600_com1.log: open: Not a directory\n"},
        {"the working folder is gone",
         [this] {
             ASSERT_EQ(mkdir("gone", 0700), 0);
             ASSERT_EQ(chdir("gone"), 0);
             ASSERT_EQ(rmdir((work.path() + "/gone").c_str()), 0);
         },
         "log folder logs: mkdir: No such file or directory\n"
         "log file logs/w600_com1.log: open: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chdir(work.path().c_str()), 0);
        c.set_up();
        window.set_text(idc::status, "");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(file.open(window, 1, false));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors);
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(window.text(idc::status), "创建日志文件失败!");
    }
}

// The desktop's opener is replaced by a small program on PATH that records
// its arguments: no file browser can run here.
class LogButtons : public LogFile {
protected:
    void SetUp() override
    {
        LogFile::SetUp();
        std::string bin = tools.path();
        record = tools.path() + "/opened";
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > " << record << ".part\nmv "
               << record << ".part " << record << "\n";
        script.close();
        chmod((bin + "/xdg-open").c_str(), 0755);
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", saved_path.c_str(), 1);
        LogFile::TearDown();
    }
    // The opener's arguments, once it has run (bounded wait).
    std::string opened()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return read_file(record);
    }
    TempDir tools;
    std::string record;
    std::string saved_path;
};

TEST_F(LogButtons, OpenLogNeedsAPortNumber)
{
    HeadlessWindow english(Language::en);
    open_logfile(window, 0);
    open_logfile(english, 0);
    EXPECT_EQ(window.text(idc::status), "打开日志前需先绑定串口！");
    EXPECT_EQ(english.text(idc::status), "Choose a port before opening its log!");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(LogButtons, OpenLogHandsTheFileOfThePortToTheOpener)
{
    open_logfile(window, 5);  // e.g. after a failed open of COM5; the file need not exist
    EXPECT_EQ(opened(), "[" + std::filesystem::current_path().string() + "/logs/w600_com5.log]");
}

TEST_F(LogButtons, OpenFolderWorksAtAnyTime)
{
    open_logdir(window);
    EXPECT_EQ(opened(), "[" + std::filesystem::current_path().string() + "/logs]");
}

TEST_F(LogButtons, PathsWithBlanksAndQuotesReachTheOpenerWhole)
{
    TempDir odd;
    std::string folder = odd.path() + "/my logs; 'x' $(y)";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    open_logdir(window);
    EXPECT_EQ(opened(), "[" + folder + "/logs]");
}

TEST_F(LogButtons, OpenerDoesNotInheritTheIgnoredSigpipe)
{
    // The program ignores SIGPIPE; the opener's shell pipelines and the file
    // browser need the default. The opener records its ignored-signal mask.
    std::ofstream(tools.path() + "/xdg-open") << "#!/bin/sh\nsed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > "
                                              << record << ".part\nmv " << record << ".part " << record << "\n";
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    open_logdir(window);
    std::signal(SIGPIPE, previous);
    std::string ignored = opened();
    ASSERT_FALSE(ignored.empty());
    unsigned long long mask = std::stoull(ignored, nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << ignored;
}

TEST_F(LogButtons, MissingOpenerIsReportedOnStandardErrorAndTheStatusLine)
{
    TempDir empty;
    setenv("PATH", empty.path().c_str(), 1);
    HeadlessWindow english(Language::en);
    testing::internal::CaptureStderr();
    open_logdir(window);
    open_logdir(english);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "xdg-open: No such file or directory\n"
                                                      "xdg-open: No such file or directory\n");
    EXPECT_EQ(window.text(idc::status), "打开失败：找不到xdg-open，请安装xdg-utils");
    EXPECT_EQ(english.text(idc::status), "Open failed: xdg-open not found, please install xdg-utils");
}

TEST_F(LogButtons, OpenerThatFailsLaterPutsTheReasonOnTheStatusLine)
{
    // The opener's thread reports after the button has returned: the windows
    // live as long as the process.
    HeadlessWindow& chinese = process_window();
    static HeadlessWindow* const english = new HeadlessWindow(Language::en);
    const std::string folder = std::filesystem::current_path().string() + "/logs";
    const std::string file = std::filesystem::current_path().string() + "/logs/w600_com7.log";
    struct Case {
        const char* script_end;  // how the opener ends
        void (*button)(Window&);
        std::string zh, en;
    };
    const Case cases[] = {
        {"exit 2", [](Window& w) { open_logfile(w, 7); }, "打开失败：文件不存在：" + file, "Open failed: no such file: " + file},
        {"exit 3", open_logdir, "打开失败：没有可用的文件管理器或程序", "Open failed: no file manager or program available"},
        {"exit 4", open_logdir, "打开失败：文件管理器或程序未能打开：" + folder,
         "Open failed: the file manager or program could not open: " + folder},
        {"exit 9", open_logdir, "打开失败：xdg-open退出码9", "Open failed: xdg-open exit code 9"},
        {"kill -TERM $$", open_logdir, "打开失败：xdg-open被信号15终止", "Open failed: xdg-open ended by signal 15."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script_end);
        std::ofstream(tools.path() + "/xdg-open") << "#!/bin/sh\n" << c.script_end << "\n";
        for (HeadlessWindow* w : {&chinese, english}) {
            w->set_text(idc::status, "就绪!");
            c.button(*w);
            EXPECT_TRUE(wait_until([&] { return w->text(idc::status) != "就绪!"; }));
            EXPECT_EQ(w->text(idc::status), w->language() == Language::en ? c.en : c.zh);
        }
    }
}
}  // namespace
