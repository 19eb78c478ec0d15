// Opening a path the user named: only a regular file is kept, and nothing
// that is no regular file makes the open wait.
#include "files/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/pty_port.h"

namespace {

namespace fs = std::filesystem;

// Each case arranges what lies at one fixed path, opens it and compares the descriptor or the
// reason. An open that waited on a FIFO would hang the test instead of failing it.
TEST(RegularFile, OnlyARegularFileIsOpenedAndNothingElseWaits)
{
    TempDir dir;
    const fs::path path = fs::path(dir.path()) / "report.csv";
    struct Case {
        const char* what;
        // Runs after the folder has been emptied, so a case builds its file, link or FIFO from
        // nothing and the order of the rows does not matter.
        std::function<void()> arrange;
        int flags;
        const char* why;  // nullptr: opened
    };
    const Case cases[] = {
        {"missing, created", [] {}, O_WRONLY | O_APPEND | O_CREAT, nullptr},
        {"regular, appended", [&] { std::ofstream(path) << "x"; }, O_WRONLY | O_APPEND | O_CREAT, nullptr},
        {"regular, read", [&] { std::ofstream(path) << "x"; }, O_RDONLY, nullptr},
        {"FIFO without a reader, written", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         O_WRONLY | O_APPEND | O_CREAT, not_regular_file},
        {"FIFO without a writer, read", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, O_RDONLY, not_regular_file},
        {"link to a FIFO", [&] {
             // The FIFO lies beside the path and only the link carries the name that is opened, so
             // a check of the link itself would not be enough.
             ASSERT_EQ(mkfifo((path.string() + ".fifo").c_str(), 0600), 0);
             fs::create_symlink(path.string() + ".fifo", path);
         },
         O_WRONLY | O_APPEND | O_CREAT, not_regular_file},
        {"folder", [&] { fs::create_directory(path); }, O_WRONLY | O_APPEND | O_CREAT, not_regular_file},
        {"device", [&] { fs::create_symlink("/dev/null", path); }, O_WRONLY | O_APPEND | O_CREAT, not_regular_file},
        {"a link where none is taken", [&] {
             // The target is a regular file, which the open would otherwise accept; it is
             // O_NOFOLLOW that makes the system refuse the link, with its own ELOOP text as the
             // reason.
             std::ofstream(path.string() + ".real") << "x";
             fs::create_symlink(path.string() + ".real", path);
         },
         O_RDWR | O_CREAT | O_NOFOLLOW, "Too many levels of symbolic links"},
        {"missing folder", [&] { fs::remove_all(dir.path()); }, O_WRONLY | O_APPEND | O_CREAT,
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case "missing folder" removes the directory itself, so it is made again here before
        // it is listed.
        fs::create_directories(dir.path());
        // remove_all does not follow symbolic links: for the device case it removes the link and
        // leaves /dev/null alone.
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        c.arrange();
        std::string why;
        const int fd = open_regular_file(path, c.flags, 0644, why);
        if (c.why) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(why, c.why);
        } else {
            ASSERT_GE(fd, 0) << why;
            EXPECT_TRUE(fs::is_regular_file(path));
            // O_NONBLOCK keeps the open of a FIFO from waiting, but it must not stay on the
            // descriptor handed to the caller.
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "the file is blocking again";
            EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "no child inherits it";
            close(fd);
        }
    }
}

}  // namespace
