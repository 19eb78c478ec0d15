/*
 * Checks the key-file reader and writer against real files, each placed in a TempFolder of its
 * own. The two tables pair a complete file text with a request and the expected result, and for
 * writes also with the complete text afterwards, so a stray change anywhere in the file shows up.
 * Single tests cover what a table cannot express: number conversion, inode and permissions, the
 * size bound, a write that fails midway and paths that are not regular files. Calls that need a
 * process limit or might hang run in a forked child, whose exit status carries the verdict back.
 */
#include "conf/vt_conf.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/conf/key_file_fixture.h"

namespace {

// Compared with entries() after a write, done or refused, to show that no temporary file stays
// beside the key file.
const std::vector<std::string> only_key_file = {"quellport.conf"};

std::string repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

// One read request. A null section searches the file from its start, and value counts only when
// result is 0; on -1 the output has to stay untouched.
struct ReadCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    int result;
    std::string value;
};

TEST(KeyFileReader, Table)
{
    // Keys match as prefixes: a request for ATCMD_40035 also takes the line ATCMD_400351=z, and an
    // empty key takes the first key line that is not a comment. Long lines are read in pieces of
    // 255 characters: k= and 300 v give a value of 255 - 2 = 253. In the next case p= and 253 v
    // fill one piece exactly, so k=tail starts the following piece and is found as a key.
    const ReadCase cases[] = {
        {"CR LF line end", "[ATCOMMAND]\r\nATCMD_40035=AT\r\n", "ATCOMMAND", "ATCMD_40035", 0, "AT"},
        {"only one CR is removed", "[S]\nk=a\r\r\n", "S", "k", 0, "a\r"},
        {"blanks around =", "[ATCOMMAND]\nATCMD_40035 = AT+RST\n", "ATCOMMAND", "ATCMD_40035", 0, " AT+RST"},
        {"empty value", "[ATCOMMAND]\nATCMD_40035=\n", "ATCOMMAND", "ATCMD_40035", 0, ""},
        {"words after the header", "[ATCOMMAND] quick commands\nATCMD_40035=x\n", "ATCOMMAND", "ATCMD_40035", 0, "x"},
        {"longer section name", "[ATCOMMANDS]\nATCMD_40035=x\n", "ATCOMMAND", "ATCMD_40035", -1, ""},
        {"key after the next header", "[ATCOMMAND]\n[OTHER]\nATCMD_40035=x\n", "ATCOMMAND", "ATCMD_40035", -1, ""},
        {"key only in an earlier section", "[OTHER]\nk=x\n[ATCOMMAND]\nm=y\n", "ATCOMMAND", "k", -1, ""},
        {"key ahead of the first header", "k=early\n[S]\nm=1\n", "S", "k", -1, ""},
        {"key ahead of the first header, no section", "k=early\n[S]\nk=1\n", nullptr, "k", 0, "early"},
        {"no section: first match anywhere", "[A]\nx=0\n[B]\nk=2\n[C]\nk=3\n", nullptr, "k", 0, "2"},
        {"stored key longer than the requested", "[S]\nATCMD_400351=z\n", "S", "ATCMD_40035", 0, "z"},
        {"stored key with trailing blank", "[S]\nATCMD_40035 =z\n", "S", "ATCMD_40035", 0, "z"},
        {"stored key with leading blank", "[S]\n ATCMD_40035=z\n", "S", "ATCMD_40035", -1, ""},
        {"stored key shorter than the requested", "[S]\nATCMD_4003=z\n", "S", "ATCMD_40035", -1, ""},
        {"empty key takes the first key line", "[S]\n#c=1\nplain\nk=v\nm=w\n", "S", "", 0, "v"},
        {"comment passed over", "[S]\n#k=old\nk=new\n", "S", "k", 0, "new"},
        {"second section of the same name", "[S]\na=1\n[S]\nb=2\n", "S", "b", -1, ""},
        {"value keeps further =", "[S]\nk=a=b\n", "S", "k", 0, "a=b"},
        {"last line without line feed", "[S]\nk=v", "S", "k", 0, "v"},
        {"8-bit value", "[S]\nk=\xE4\xBD\xA0\xE5\xA5\xBD\n", "S", "k", 0, "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"long line: first piece", "[S]\nk=" + repeat('v', 300) + "\n", "S", "k", 0, repeat('v', 253)},
        {"long line: the rest is a line of its own", "[S]\np=" + repeat('v', 253) + "k=tail\n", "S", "k", 0, "tail"},
        {"empty file", "", "S", "k", -1, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::string path = folder.file("quellport.conf");
        write_file(path, c.file);
        char out[256];
        // A known fill makes a write to the output visible: after a failed read the first
        // character must still be the @ set here.
        std::memset(out, '@', sizeof out);
        EXPECT_EQ(vt_conf_get_key_4str(path.c_str(), c.section, c.key, out), c.result);
        if (c.result == 0)
            EXPECT_EQ(std::string(out), c.value);
        else
            EXPECT_EQ(out[0], '@') << "output written on failure";
        // Reading must not alter the file, whether the key was found or not.
        EXPECT_EQ(read_file(path), c.file);
    }
}

TEST(KeyFileReader, MissingOrUnreadableFile)
{
    TempFolder folder;
    char out[256] = "untouched";
    EXPECT_EQ(vt_conf_get_key_4str(folder.file("none.conf").c_str(), "S", "k", out), -1);
    // The folder itself serves as a path that exists but cannot be read as a key file.
    EXPECT_EQ(vt_conf_get_key_4str(folder.path().c_str(), "S", "k", out), -1);
    EXPECT_STREQ(out, "untouched");
}

TEST(KeyFileReader, Numbers)
{
    TempFolder folder;
    std::string path = folder.file("quellport.conf");
    // The values probe where parsing starts and stops: the blank before -7 is skipped and the x
    // after it ends the number, while 2.5e3 ends at the point for the whole-number readers.
    write_file(path, "[N]\ni=42\nneg= -7x\nword=abc\nl=9000000000\nd=2.5e3\n");
    struct Case {
        const char* key;
        int as_int;
        long as_long;
        double as_double;
    };
    // A value without digits is no error: word gives 0 with result 0. The long value is cut to int
    // as the cast does it; with a 32-bit int, 9000000000 - 2 * 4294967296 leaves 410065408.
    const Case cases[] = {
        {"i", 42, 42, 42.0},
        {"neg", -7, -7, -7.0},
        {"word", 0, 0, 0.0},
        {"l", static_cast<int>(9000000000L), 9000000000L, 9e9},
        {"d", 2, 2, 2500.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Starting from -1 proves that the 0 expected for word was stored by the call and was not
        // there before.
        int i = -1;
        long l = -1;
        double d = -1;
        EXPECT_EQ(vt_conf_get_key_4int(path.c_str(), "N", c.key, &i), 0);
        EXPECT_EQ(vt_conf_get_key_4long(path.c_str(), "N", c.key, &l), 0);
        EXPECT_EQ(vt_conf_get_key_4double(path.c_str(), "N", c.key, &d), 0);
        EXPECT_EQ(i, c.as_int);
        EXPECT_EQ(l, c.as_long);
        EXPECT_EQ(d, c.as_double);
    }
    // A missing key differs from a value without digits: the result is -1 and the caller's number
    // keeps its old content.
    int untouched = 5;
    EXPECT_EQ(vt_conf_get_key_4int(path.c_str(), "N", "missing", &untouched), -1);
    EXPECT_EQ(untouched, 5);
}

TEST(KeyFileReader, LongValueIntoNumberReader)
{
    // A value of more than 63 characters must not overrun the number's room.
    TempFolder folder;
    std::string path = folder.file("quellport.conf");
    // The value has 202 characters and its only nonzero digits stand at the end. A reader that cut
    // it short at 63 would return 0, so 17 shows that the whole text was converted.
    write_file(path, "[N]\ni=" + repeat('0', 200) + "17\n");
    int i = 0;
    EXPECT_EQ(vt_conf_get_key_4int(path.c_str(), "N", "i", &i), 0);
    EXPECT_EQ(i, 17);
}

// One write request. For a refused write, after repeats file unchanged. Both are std::string, so a
// case can hold NUL bytes if it gives the length explicitly, as the last one does with 14.
struct WriteCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    std::string value;
    int result;
    std::string after;  // the whole file afterwards
};

TEST(KeyFileWriter, Table)
{
    // Forty lines of 43 or 44 characters and a header of 12 make 1762 characters, and the key to
    // be changed is in the last line.
    const std::string shipped_like = [] {
        std::string text = "[ATCOMMAND]\n";
        for (int i = 0; i < 40; ++i)
            text += "ATCMD_" + std::to_string(40100 + i) + "=AT+WJOIN=SOME_LONG_SSID_NAME_" + std::to_string(i) + "\n";
        return text;
    }();
    std::string shipped_after = shipped_like;
    // The text ATCMD_40139= is 12 characters long, so the offset lands on the value. Replacing up
    // to the end is right only because this is the last line, and its line feed has to be given
    // again.
    shipped_after.replace(shipped_after.find("ATCMD_40139=") + 12, std::string::npos, "AT+Z\n");

    // The 255-character limit includes the line end: k= with 252 characters and LF makes 255 and
    // passes, one more is refused, and with CR LF only 251 fit. When a section is named, the
    // rewritten file starts at the first [, even one inside a comment, so "# see [doc] here"
    // becomes "[doc] here"; a null section keeps the head. The stored text up to = stays as it is,
    // so "k = old" becomes "k =v".
    const WriteCase cases[] = {
        {"replace one value", "[ATCOMMAND]\nATCMD_40035=AT\nATCMD_40036=AT+Z\n", "ATCOMMAND", "ATCMD_40035", "AT+RST", 0,
         "[ATCOMMAND]\nATCMD_40035=AT+RST\nATCMD_40036=AT+Z\n"},
        {"same value", "[S]\nk=AT\n", "S", "k", "AT", 0, "[S]\nk=AT\n"},
        {"same value on a CR LF line", "[S]\r\nk=AT\r\nm=1\r\n", "S", "k", "AT", 0, "[S]\r\nk=AT\r\nm=1\r\n"},
        {"CR LF line keeps its line end", "[S]\r\nk=AT\r\nm=1\r\n", "S", "k", "AT+Z", 0, "[S]\r\nk=AT+Z\r\nm=1\r\n"},
        {"LF line among CR LF lines keeps LF", "[S]\r\nk=AT\nm=1\r\n", "S", "k", "AT+Z", 0, "[S]\r\nk=AT+Z\nm=1\r\n"},
        {"last line without line end keeps none", "[S]\nk=AT", "S", "k", "AT+Z", 0, "[S]\nk=AT+Z"},
        {"long CR LF line keeps its line end", "[S]\r\nk=" + repeat('x', 300) + "\r\nm=1\r\n", "S", "k", "v", 0,
         "[S]\r\nk=v\r\nm=1\r\n"},
        {"CR LF line of 255 characters", "[S]\r\nk=1\r\n", "S", "k", repeat('x', 251), 0,
         "[S]\r\nk=" + repeat('x', 251) + "\r\n"},
        {"CR LF line of 256 characters refused", "[S]\r\nk=1\r\n", "S", "k", repeat('x', 252), -1, "[S]\r\nk=1\r\n"},
        {"key not in the section", "[S]\nm=1\n", "S", "k", "x", -1, "[S]\nm=1\n"},
        {"key after the next header", "[S]\na=1\n[T]\nk=1\n", "S", "k", "x", -1, "[S]\na=1\n[T]\nk=1\n"},
        {"section missing", "[T]\nk=1\n", "S", "k", "x", -1, "[T]\nk=1\n"},
        {"order kept, head dropped", "# head\nloose line\n[A]\nx=1\n# c\n[ATCOMMAND]\nnoise\nk=old\n[B]\ny=2\n",
         "ATCOMMAND", "k", "new", 0, "[A]\nx=1\n# c\n[ATCOMMAND]\nnoise\nk=new\n[B]\ny=2\n"},
        {"comment ahead with [", "# see [doc] here\n[S]\nk=1\n", "S", "k", "2", 0, "[doc] here\n[S]\nk=2\n"},
        {"stored key text kept", "[S]\nk = old\n", "S", "k", "v", 0, "[S]\nk =v\n"},
        {"commented key left alone", "[S]\n#k=c\nk=1\n", "S", "", "9", 0, "[S]\n#k=c\nk=9\n"},
        {"later duplicate left alone", "[S]\nk=1\nk=2\n[T]\nk=3\n", "S", "k", "9", 0, "[S]\nk=9\nk=2\n[T]\nk=3\n"},
        {"no section: whole file kept", "top=1\n[S]\nk=1\n", nullptr, "k", "9", 0, "top=1\n[S]\nk=9\n"},
        {"line of 255 characters", "[S]\nk=1\n", "S", "k", repeat('x', 252), 0, "[S]\nk=" + repeat('x', 252) + "\n"},
        {"line of 256 characters refused", "[S]\nk=1\n", "S", "k", repeat('x', 253), -1, "[S]\nk=1\n"},
        {"value with a line feed refused", "[S]\nk=1\n", "S", "k", "a\n[S]", -1, "[S]\nk=1\n"},
        {"replaced long line loses its old tail", "[S]\nk=" + repeat('x', 300) + "\nm=1\n", "S", "k", "short", 0,
         "[S]\nk=short\nm=1\n"},
        {"file larger than 1023 characters", shipped_like, "ATCOMMAND", "ATCMD_40139", "AT+Z", 0, shipped_after},
        {"8-bit value", "[S]\nk=1\n", "S", "k", "\xE4\xBD\xA0", 0, "[S]\nk=\xE4\xBD\xA0\n"},
        {"NUL bytes of other lines copied", std::string("[S]\nk=1\nn=a\0b\n", 14), "S", "k", "2", 0,
         std::string("[S]\nk=2\nn=a\0b\n", 14)},
    };
    // Guards the premise of the large-file case: should the generated text shrink, the case would
    // pass without testing anything beyond 1023 characters.
    ASSERT_GT(shipped_like.size(), 1023u);
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::string path = folder.file("quellport.conf");
        write_file(path, c.file);
        EXPECT_EQ(vt_conf_set_key_4str(path.c_str(), c.section, c.key, c.value.c_str()), c.result);
        EXPECT_EQ(read_file(path), c.after);
        // Checked for refused writes too, since those must clean up after themselves as well.
        EXPECT_EQ(folder.entries(), only_key_file);
    }
}

TEST(KeyFileWriter, WrittenValueReadsBack)
{
    TempFolder folder;
    std::string path = folder.file("quellport.conf");
    write_file(path, "[ATCOMMAND]\r\nATCMD_40035=AT\r\nATCMD_40036=AT+GMR\r\n");
    // The values follow each other in the same file, so the line grows, becomes empty and grows
    // again. The blanks of the padded value must survive both directions, and the CR of the line
    // end must not appear in what is read.
    for (const char* value : {"AT+WPRT=?", "", "  padded  ", "AT+WJOIN"}) {
        ASSERT_EQ(vt_conf_set_key_4str(path.c_str(), "ATCOMMAND", "ATCMD_40036", value), 0);
        char out[256];
        ASSERT_EQ(vt_conf_get_key_4str(path.c_str(), "ATCOMMAND", "ATCMD_40036", out), 0);
        EXPECT_STREQ(out, value);
        // The neighbouring key is read after each write to show that a change of length did not
        // disturb the line before it.
        ASSERT_EQ(vt_conf_get_key_4str(path.c_str(), "ATCOMMAND", "ATCMD_40035", out), 0);
        EXPECT_STREQ(out, "AT");
    }
}

TEST(KeyFileWriter, UnchangedValueLeavesTheFileAlone)
{
    TempFolder folder;
    std::string path = folder.file("quellport.conf");
    write_file(path, "[S]\nk=AT\n");
    struct stat before, after;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_EQ(vt_conf_set_key_4str(path.c_str(), "S", "k", "AT"), 0);
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A new file renamed over the path would bring its own inode number, so equal numbers mean
    // that the original file is still in place.
    EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced";
}

TEST(KeyFileWriter, MissingFileIsNotCreated)
{
    TempFolder folder;
    // A write only changes a key that exists; it must create neither the key file nor a temporary
    // one.
    EXPECT_EQ(vt_conf_set_key_4str(folder.file("quellport.conf").c_str(), "S", "k", "v"), -1);
    EXPECT_TRUE(folder.entries().empty());
}

TEST(KeyFileWriter, KeepsPermissions)
{
    TempFolder folder;
    std::string path = folder.file("quellport.conf");
    write_file(path, "[S]\nk=1\n");
    // Mode 0640 is neither the 0600 that mkstemp gives nor the 0644 usual for new files, so it can
    // hardly come out right by chance.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(vt_conf_set_key_4str(path.c_str(), "S", "k", "2"), 0);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(KeyFileWriter, Numbers)
{
    TempFolder folder;
    std::string path = folder.file("quellport.conf");
    write_file(path, "[N]\ni=0\nl=0\nd=0\n");
    EXPECT_EQ(vt_conf_set_key_4int(path.c_str(), "N", "i", -5), 0);
    EXPECT_EQ(vt_conf_set_key_4long(path.c_str(), "N", "l", 9000000000L), 0);
    EXPECT_EQ(vt_conf_set_key_4double(path.c_str(), "N", "d", 3.14159265), 0);
    // The double is written with six significant digits, so 3.14159265 comes back as 3.14159; a
    // caller cannot rely on reading the exact number again.
    EXPECT_EQ(read_file(path), "[N]\ni=-5\nl=9000000000\nd=3.14159\n");
    // The number writers do not add a missing key either.
    EXPECT_EQ(vt_conf_set_key_4int(path.c_str(), "N", "missing", 1), -1);
}

TEST(KeyFileWriter, FileTextIsBoundedAtOneMebibyte)
{
    // The rebuilt text is held in memory: a file beyond the bound is refused
    // whole, as any other write that cannot be done, and stays as it was.
    const std::size_t bound = std::size_t{1} << 20;
    struct Case {
        std::size_t size;
        int result;
    };
    // One size on each side of the edge: 1048576 characters are accepted, 1048577 are refused.
    for (const Case& c : {Case{bound, 0}, Case{bound + 1, -1}}) {
        SCOPED_TRACE(c.size);
        TempFolder folder;
        std::string path = folder.file("quellport.conf");
        std::string text = "[S]\nk=1\n";
        while (text.size() < c.size) text += "#" + repeat('c', std::min<std::size_t>(200, c.size - text.size() - 1)) + "\n";
        // The loop may overshoot the size by one character. Cutting to one less and adding a line
        // feed gives the exact size and a closed last line.
        text.resize(c.size - 1);
        text += "\n";
        write_file(path, text);
        EXPECT_EQ(vt_conf_set_key_4str(path.c_str(), "S", "k", "2"), c.result);
        // The header and the key line take 4 + 4 = 8 characters. The new value is as long as the
        // old one, so the result stays at the same size as the input.
        std::string expected = c.result == 0 ? "[S]\nk=2\n" + text.substr(8) : text;
        // Compared without printing a mebibyte on failure.
        EXPECT_TRUE(read_file(path) == expected);
        EXPECT_EQ(folder.entries(), only_key_file);
    }
}

TEST(KeyFileWriter, FailedWriteLeavesTheFileAsItWas)
{
    // A file-size limit makes writing the new text fail as a full disk
    // would; it runs in a child so that the limit stays there.
    TempFolder folder;
    std::string path = folder.file("quellport.conf");
    // The text has 309 characters, well above the limit of 100 set below, so the rewritten text
    // cannot fit either.
    const std::string text = "[S]\nk=1\n" + repeat('#', 300) + "\n";
    write_file(path, text);
    // The child leaves through _exit, which runs no destructors; otherwise it would remove the
    // folder that the parent still has to inspect.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored first because its default action ends the process; ignored, it lets
        // the write past 100 bytes fail with an error the writer can report.
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(vt_conf_set_key_4str(path.c_str(), "S", "k", "2") == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal counts as a failure too, not only one that returned another
    // result.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not report -1";
    EXPECT_EQ(read_file(path), text);
    EXPECT_EQ(folder.entries(), only_key_file);
}

// Runs call in a child process: whether it returned within bound (a hang is
// killed there) with the result expected.
::testing::AssertionResult returns_in_child(const std::function<int()>& call, int expected,
                                            std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    // The child compares the result itself and exits with 0 or 1, because an exit status keeps
    // only eight bits and -1 would arrive as 255. Whatever else call changes in memory stays in
    // the child.
    pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork failed";
    if (child == 0) ::_exit(call() == expected ? 0 : 1);
    // The steady clock keeps the bound correct even if the system time is set during the test.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        // After the kill a second, blocking waitpid collects the child, so no zombie is left
        // behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return ::testing::AssertionFailure() << "still running after " << bound.count() << " ms";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child that crashed has not exited normally and so falls through to the failure below.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "returned another result than " << expected;
}

TEST(KeyFileStore, ReadsAndWritesOnlyRegularFiles)
{
    // A FIFO used to block the open until someone wrote into it, /dev/zero
    // to keep the reader busy for good; a link to either is the same.
    struct Case {
        const char* what;
        // Creates the object under test at path. The folder is passed as well so that the link
        // cases can put their target beside it.
        std::function<void(const std::string& path, const std::string& folder)> make;
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"/dev/zero", [](const std::string& path, const std::string&) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
        {"directory", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }},
        {"link to a FIFO",
         [](const std::string& path, const std::string& folder) {
             ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
             ASSERT_EQ(::symlink((folder + "/fifo").c_str(), path.c_str()), 0);
         }},
        {"link to a link to /dev/zero",
         [](const std::string& path, const std::string& folder) {
             ASSERT_EQ(::symlink("/dev/zero", (folder + "/zero").c_str()), 0);
             ASSERT_EQ(::symlink((folder + "/zero").c_str(), path.c_str()), 0);
         }},
        {"link to a directory",
         [](const std::string& path, const std::string& folder) {
             ASSERT_EQ(::mkdir((folder + "/dir").c_str(), 0700), 0);
             ASSERT_EQ(::symlink((folder + "/dir").c_str(), path.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.file("quellport.conf");
        // An ASSERT inside make returns only from that lambda, so the calls below run even if the
        // set-up failed; the failure is still recorded.
        c.make(path, folder.path());
        // Taken after make, because the link cases leave a second entry in the folder that belongs
        // to the set-up.
        const auto entries = folder.entries();
        EXPECT_TRUE(returns_in_child([&] { char out[256]; return vt_conf_get_key_4str(path.c_str(), "S", "k", out); }, -1));
        // The widest request there is: a null section with an empty key would accept the first key
        // line anywhere.
        EXPECT_TRUE(returns_in_child([&] { char out[256]; return vt_conf_get_key_4str(path.c_str(), nullptr, "", out); }, -1));
        EXPECT_TRUE(returns_in_child([&] { return vt_conf_set_key_4str(path.c_str(), "S", "k", "2"); }, -1));
        EXPECT_EQ(folder.entries(), entries) << "nothing was created or replaced";
    }
}

// Unlike the writer, which refuses a file beyond the bound whole, the reader still serves the keys
// that lie within it.
TEST(KeyFileReader, ReadsAtMostOneMebibyte)
{
    const std::size_t bound = std::size_t{1} << 20;
    TempFolder folder;
    std::string path = folder.file("quellport.conf");
    std::string text = "[S]\nearly=1\n";
    while (text.size() < bound - 7) text += "#" + repeat('c', std::min<std::size_t>(200, bound - 7 - text.size())) + "\n";
    // After the cut to bound - 7 the eight characters added next bring the size to bound + 1. Only
    // the final line feed lies beyond the bound, so late=2 itself is inside and is still not
    // returned.
    text.resize(bound - 7);
    text += "\nlate=2\n";
    ASSERT_EQ(text.size(), bound + 1);
    write_file(path, text);
    char out[256] = "untouched";
    EXPECT_EQ(vt_conf_get_key_4str(path.c_str(), "S", "early", out), 0);
    EXPECT_STREQ(out, "1");
    EXPECT_EQ(vt_conf_get_key_4str(path.c_str(), "S", "late", out), -1) << "the line crossing the bound is not read";
}

}  // namespace
