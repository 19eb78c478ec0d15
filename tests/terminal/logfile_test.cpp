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
// Groups 1 to 6 are the date and time fields and group 7 the microseconds, in the order stamp_time
// reads them. The blank behind the bracket belongs to the stamp.
const std::regex stamp(R"(<(\d{4})\.(\d{2})\.(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{6})> )");

// A file that does not exist reads as an empty string, the same as an empty one; the tests on the
// kept log rely on that before a first one exists.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces a stamp, including its blank, with three characters, which makes the text comparable
// whatever the time. Sizes computed from the result count 3 for a stamp, not its real 29.
std::string stamps_as_s(const std::string& text)
{
    return std::regex_replace(text, stamp, "<S>");
}

// Microseconds since the epoch of a stamp in local time.
long long stamp_time(const std::smatch& m)
{
    std::tm t{};
    // tm counts years from 1900 and months from 0. The -1 in tm_isdst below lets mktime work out
    // whether summer time applies; a fixed 0 could move the result by an hour.
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t)) * 1000000 + std::stoll(m[7]);
}

// Rounded down to whole microseconds, the resolution of a stamp, so that readings taken before and
// after a write can bound its stamp without a tolerance.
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
    // Three clock readings enclose two lines. The first chunk ends in LF, so the second stamp
    // falls due there but must lie behind the middle reading.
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
        // Waits for the clock to enter a new second, so that the line is written just behind the
        // change. The first round leaves a formatted second in place, and the second round needs a
        // new one: a reused one would put the stamp about a second earlier than the reading before
        // it.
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

// quellport.conf in the working folder, holding text.
void write_conf(const std::string& text)
{
    std::ofstream("quellport.conf") << text;
}

// logs/w600_com<port>.log.<n>.
std::string generation_path(int port, int n)
{
    return log_file_name(port) + "." + std::to_string(n);
}

// What logs/w600_com<port>.log.1 … .log.<up_to> hold, stamps as <S>, "-"
// for a generation that is not there.
std::vector<std::string> generations(int port, int up_to)
{
    std::vector<std::string> out;
    for (int n = 1; n <= up_to; ++n) {
        const std::string path = generation_path(port, n);
        out.push_back(std::filesystem::exists(std::filesystem::symlink_status(path)) ? stamps_as_s(read_file(path)) : "-");
    }
    return out;
}

TEST_F(LogFile, EverySessionKeepsTheEarlierLogsUpToTheCount)
{
    // Sessions of port 2 with three generations kept: each starts the log
    // afresh or appends to it and logs one line. The fourth generation
    // never appears: the oldest beyond the count goes.
    write_conf("[LOG]\nkeep=3\n");
    struct Session {
        bool append;
        std::string logged;
        std::string log;
        std::vector<std::string> kept;  // .1 to .4 afterwards
    };
    const Session sessions[] = {
        {false, "A\n", "<S>A\n", {"-", "-", "-", "-"}},
        {false, "B\n", "<S>B\n", {"<S>A\n", "-", "-", "-"}},
        {true, "b\n", "<S>B\n<S>b\n", {"<S>A\n", "-", "-", "-"}},
        {false, "C\n", "<S>C\n", {"<S>B\n<S>b\n", "<S>A\n", "-", "-"}},
        {false, "", "", {"<S>C\n", "<S>B\n<S>b\n", "<S>A\n", "-"}},
        {false, "", "", {"<S>C\n", "<S>B\n<S>b\n", "<S>A\n", "-"}},  // an empty log is not worth keeping
        {false, "D\n", "<S>D\n", {"<S>C\n", "<S>B\n<S>b\n", "<S>A\n", "-"}},
        {false, "E\n", "<S>E\n", {"<S>D\n", "<S>C\n", "<S>B\n<S>b\n", "-"}},
        {false, "F\n", "<S>F\n", {"<S>E\n", "<S>D\n", "<S>C\n", "-"}},
    };
    int n = 0;
    for (const Session& o : sessions) {
        SCOPED_TRACE("session " + std::to_string(++n));
        window.set_text(idc::status, "");
        ASSERT_TRUE(file.open(window, 2, o.append));
        file.chunk(window, reinterpret_cast<const unsigned char*>(o.logged.data()), static_cast<int>(o.logged.size()));
        file.close();
        EXPECT_EQ(stamps_as_s(read_file("logs/w600_com2.log")), o.log);
        EXPECT_EQ(generations(2, 4), o.kept);
        EXPECT_EQ(window.text(idc::status), "");
    }
}

TEST_F(LogFile, TheCountOfEarlierLogsComesFromTheConfiguration)
{
    struct Case {
        const char* conf;  // quellport.conf, none when null
        int kept;
    };
    const Case cases[] = {
        {nullptr, 20},
        {"[LOG]\nkeep=1\n", 1},
        {"[LOG]\nkeep=5\n", 5},
        {"[LOG]\nkeep=0\n", 20},
        {"[LOG]\nkeep=-4\n", 20},
        {"[LOG]\nkeep=many\n", 20},
        {"[VIEW]\nkeep=2\n", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf ? c.conf : "no quellport.conf");
        std::filesystem::remove_all("logs");
        std::filesystem::remove("quellport.conf");
        if (c.conf) write_conf(c.conf);
        // Two sessions more than the count: the log is the last one's, the
        // generations the ones before it, newest first.
        const int sessions = c.kept + 2;
        for (int i = 1; i <= sessions; ++i) {
            ASSERT_TRUE(file.open(window, 4, false));
            const std::string line = "session " + std::to_string(i) + "\n";
            file.chunk(window, reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
            file.close();
        }
        std::vector<std::string> expected;
        for (int n = 1; n <= c.kept; ++n) expected.push_back("<S>session " + std::to_string(sessions - n) + "\n");
        expected.push_back("-");
        EXPECT_EQ(stamps_as_s(read_file("logs/w600_com4.log")), "<S>session " + std::to_string(sessions) + "\n");
        EXPECT_EQ(generations(4, c.kept + 1), expected);
    }
}

TEST_F(LogFile, GenerationsAboveALowerCountStayAsTheyAre)
{
    // Four generations from a larger count; now two are kept: the second
    // goes, the ones above the count are left alone.
    mkdir("logs", 0777);
    for (const char* n : {"", ".1", ".2", ".3", ".4"})
        std::ofstream(std::string("logs/w600_com5.log") + n) << "was" << n << "\n";
    write_conf("[LOG]\nkeep=2\n");
    ASSERT_TRUE(file.open(window, 5, false));
    file.close();
    EXPECT_EQ(generations(5, 5), (std::vector<std::string>{"was\n", "was.1\n", "was.3\n", "was.4\n", "-"}));
}

bool locked_by_someone(const char* path)
{
    // flock belongs to the opened file, not to the process, so this separate opening collides even
    // with a lock the test itself holds through logfp. If the lock is free the probe takes it and
    // the close gives it back. The file has to exist: flock on a failed open's -1 fails as well
    // and would read as held.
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

TEST_F(LogFile, AnythingButAFileAmongTheGenerationsIsNeitherMovedNorRemoved)
{
    // In the place of one generation stands something that is no log; the
    // log and the generations below it hold logs. Nothing below it can move
    // up, so the new session is appended to the earlier log; that is said
    // once, and the console logs on. A thing above the first free
    // generation is not reached: the earlier logs move up to the free one.
    struct Case {
        const char* what;
        int at;  // the generation it stands in; those below it hold logs
        std::function<void(const std::string&)> make;
        const char* reason;  // why it stays, none when the earlier log is kept as .1 all the same
    };
    const std::string outside = work.path() + "/outside";
    const Case cases[] = {
        {"a link to a file as .1", 1, [&](const std::string& p) { ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0); },
         "a symbolic link"},
        {"a link to a file as .3", 3, [&](const std::string& p) { ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0); },
         "a symbolic link"},
        {"a dangling link as .2", 2, [](const std::string& p) { ASSERT_EQ(symlink("nowhere", p.c_str()), 0); },
         "a symbolic link"},
        {"a folder as .1", 1, [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, "not a regular file"},
        {"a link as .4, above the free .3", 4,
         [&](const std::string& p) {
             std::filesystem::remove("logs/w600_com3.log.3");
             ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("logs");
        mkdir("logs", 0777);
        std::ofstream(outside) << "outside\n";
        std::ofstream("logs/w600_com3.log") << "now\n";
        for (int n = 1; n < c.at; ++n) std::ofstream(generation_path(3, n)) << "gen" << n << "\n";
        const std::string thing = generation_path(3, c.at);
        c.make(thing);
        const auto thing_type = std::filesystem::symlink_status(thing).type();
        const std::vector<std::string> before = generations(3, 5);

        int reports = 0;
        window.on_set_text = [&](int id, const std::string&) { reports += id == idc::status; };
        testing::internal::CaptureStderr();
        ASSERT_TRUE(file.open(window, 3, false));
        const std::string errors = testing::internal::GetCapturedStderr();
        const unsigned char line[] = "new\n";
        file.chunk(window, line, 4);
        file.flush(window);
        EXPECT_TRUE(locked_by_someone("logs/w600_com3.log"));
        file.close();
        window.on_set_text = nullptr;

        EXPECT_EQ(std::filesystem::symlink_status(thing).type(), thing_type);
        EXPECT_EQ(read_file(outside), "outside\n");
        if (!c.reason) {
            EXPECT_EQ(errors, "");
            EXPECT_EQ(reports, 0);
            EXPECT_EQ(stamps_as_s(read_file("logs/w600_com3.log")), "<S>new\n");
            EXPECT_EQ(generations(3, 3), (std::vector<std::string>{"now\n", "gen1\n", "gen2\n"}));
            continue;
        }
        EXPECT_EQ(errors, "log file logs/w600_com3.log: " + thing + ": " + c.reason + "; appending to the earlier log\n");
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(window.text(idc::status), "无法保留较早的日志，本次日志追加在原日志之后!");
        EXPECT_EQ(stamps_as_s(read_file("logs/w600_com3.log")), "now\n<S>new\n");
        EXPECT_EQ(generations(3, 5), before);
    }
    HeadlessWindow english(Language::en);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(file.open(english, 3, false));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(english.text(idc::status), "Cannot keep the earlier log aside, this log is appended to it!");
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
    // A FIFO or a symbolic link in the log's place: no log, and what the
    // link leads to stays as it was.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string errors;
    };
    const std::string outside = work.path() + "/outside";
    const Case cases[] = {
        {"a FIFO", [] { ASSERT_EQ(mkfifo("logs/w600_com7.log", 0600), 0); },
         "log file logs/w600_com7.log: open: not a regular file\n"},
        {"a link to a file", [&] { ASSERT_EQ(symlink(outside.c_str(), "logs/w600_com7.log"), 0); },
         "log file logs/w600_com7.log: open: Too many levels of symbolic links\n"},
    };
    HeadlessWindow english(Language::en);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("logs");
        mkdir("logs", 0777);
        std::ofstream(outside) << "outside\n";
        c.make();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(file.open(window, 7, false));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors);
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(window.text(idc::status), "创建日志文件失败!");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(file.open(english, 7, true));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(english.text(idc::status), "Cannot create the log file!");
        EXPECT_EQ(read_file(outside), "outside\n");
    }
}

// Runs body in a child process, standard error into errors_path: its exit
// status, or -1 when a signal ended it (SIGXFSZ, for one).
int run_in_child(const std::function<int()>& body, const std::string& errors_path)
{
    // Empties the stdio buffers before the fork; otherwise parent and child would both print what
    // was waiting in them.
    std::fflush(nullptr);
    pid_t child = ::fork();
    // -2 tells a failed fork apart from an end by signal.
    if (child < 0) return -2;
    if (child == 0) {
        int errors = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(errors, STDERR_FILENO);
        int status = body();
        // _exit skips stdio's own flush along with exit handlers and destructors, which must not
        // run a second time in the child. Output still buffered is therefore written here.
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lies outside the body's own results, 0 and 10 to 14, so a missing permission is not taken for a
// failure.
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

TEST_F(LogFile, ARenameThatFailsLeavesEveryLogWholeAndTheConsoleLogsOn)
{
    // The log, .1, .2 and .3 hold logs when a rename fails: in a folder the
    // program may not write, or on a generation that is a mount point. Each
    // runs in a child so that the user or the mount stays there. The renames
    // that went before stay done, the one that failed and those after it
    // are not made, and the session is appended to the earlier log, said
    // once on the status line.
    struct Case {
        const char* what;
        std::function<bool()> set_up;  // after the logs are written
        std::vector<std::string> kept;   // .1 to .4 afterwards
        std::string errors;
    };
    const std::string folder = work.path();
    const Case cases[] = {
        {"a folder the program may not write",
         [folder] {
             // Run as root, the folder's permissions stop nothing: the child
             // becomes another user.
             if (chmod(folder.c_str(), 0755) != 0 || chmod("logs/w600_com3.log", 0666) != 0 ||
                 chmod("logs", 0555) != 0)
                 return false;
             return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0);
         },
         {"one\n", "two\n", "three\n", "-"},
         "log file logs/w600_com3.log: rename logs/w600_com3.log.3 to logs/w600_com3.log.4: Permission denied; "
         "appending to the earlier log\n"},
        {"a generation that is a mount point",
         [] {
             std::ofstream("elsewhere") << "elsewhere\n";
             return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    mount("elsewhere", "logs/w600_com3.log.1", nullptr, MS_BIND, nullptr) == 0;
         },
         {"one\n", "-", "two\n", "three\n"},
         "log file logs/w600_com3.log: rename logs/w600_com3.log.1 to logs/w600_com3.log.2: Device or resource busy; "
         "appending to the earlier log\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string errors_path = work.path() + "/errors";
        std::filesystem::remove_all("logs");
        mkdir("logs", 0777);
        std::ofstream("logs/w600_com3.log") << "now\n";
        std::ofstream("logs/w600_com3.log.1") << "one\n";
        std::ofstream("logs/w600_com3.log.2") << "two\n";
        std::ofstream("logs/w600_com3.log.3") << "three\n";
        int status = run_in_child(
            [&] {
                if (!c.set_up()) {
                    std::perror("set-up");
                    return cannot_set_up;
                }
                HeadlessWindow w;
                int reports = 0;
                w.on_set_text = [&](int id, const std::string&) { reports += id == idc::status; };
                ConsoleLog written;
                if (!written.open(w, 3, false)) return 10;
                const unsigned char line[] = "new\n";
                written.chunk(w, line, 4);
                written.close();
                if (w.text(idc::status) != "无法保留较早的日志，本次日志追加在原日志之后!") return 11;
                if (reports != 1) return 12;
                return 0;
            },
            errors_path);
        chmod("logs", 0755);
        if (status == cannot_set_up) {
            std::printf("[ SKIPPED  ] %s: this machine does not let the test set it up: %s", c.what,
                        read_file(errors_path).c_str());
            continue;
        }
        EXPECT_EQ(status, 0) << "10 no log, 11 no status text, 12 said more or less than once";
        EXPECT_EQ(read_file(errors_path), c.errors);
        EXPECT_EQ(stamps_as_s(read_file("logs/w600_com3.log")), "now\n<S>new\n");
        EXPECT_EQ(generations(3, 4), c.kept);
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
    // The base goes first, since it enters the working folder. The script and its record live in a
    // second folder, so they do not mix with the logs.
    void SetUp() override
    {
        LogFile::SetUp();
        std::string bin = tools.path();
        record = tools.path() + "/opened";
        std::ofstream script(bin + "/xdg-open");
        // Puts brackets around an argument, so one path split in two would show as two pairs.
        // Writing to .part and renaming makes the record appear complete or not at all, which
        // opened() relies on when it tests for existence.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > " << record << ".part\nmv "
               << record << ".part " << record << "\n";
        script.close();
        chmod((bin + "/xdg-open").c_str(), 0755);
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Put in front, so the replacement is found first while sh and mv are still found behind
        // it.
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
        // The opener runs on its own, so its record may come after the button has returned. If it
        // does not come in time, the empty string returned fails the comparison.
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
    // Blanks, a semicolon, quotes and $( ) would be split or run if the path went through a shell
    // command line. The folder reaches the opener as part of the current path.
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
    // Ignored signals stay ignored across exec, so the state set here would reach the opener
    // unless it is reset on the way.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    open_logdir(window);
    std::signal(SIGPIPE, previous);
    std::string ignored = opened();
    ASSERT_FALSE(ignored.empty());
    // The mask is hexadecimal with signal n at bit n - 1: SIGPIPE is 13, so bit 12, 0x1000, has to
    // be clear.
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
