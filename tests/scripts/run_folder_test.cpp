// The working folder of scripts/run: made and seeded with the shipped key
// file on first use, left alone afterwards, and ignored by git, so that using
// the tool never changes a tracked file. The seeding script runs on a copy of
// the parts of the repository it uses; the GUI is not started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/conf/key_file_fixture.h"
#include "tests/support/child_process.h"

namespace {
namespace fs = std::filesystem;
const fs::path source = QUELLPORT_SOURCE_DIR;

// Runs argv; its exit status, with its standard output in out.
int run(const std::vector<std::string>& argv, std::string& out, const TempFolder& scratch)
{
    const std::string out_path = scratch.file("stdout");
    write_file(out_path, "");
    ChildProcess child(argv, out_path);
    const int status = child.wait(std::chrono::seconds(60));
    out = read_file(out_path);
    return status;
}

TEST(RunFolder, FirstUseSeedsTheShippedKeyFileLaterUsesKeepIt)
{
    TempFolder root, scratch;
    fs::create_directory(root.file("scripts"));
    fs::copy_file(source / "scripts/run-folder", root.file("scripts/run-folder"));
    fs::copy_file(source / "quellport.conf", root.file("quellport.conf"));
    const std::string shipped = read_file(root.file("quellport.conf"));

    std::string out;
    ASSERT_EQ(run({root.file("scripts/run-folder")}, out, scratch), 0);
    EXPECT_EQ(out, root.file("run") + "\n");
    EXPECT_EQ(read_file(root.file("run/quellport.conf")), shipped);

    write_file(root.file("run/quellport.conf"), shipped + "# changed by the tool\n");
    ASSERT_EQ(run({root.file("scripts/run-folder")}, out, scratch), 0);
    EXPECT_EQ(read_file(root.file("run/quellport.conf")), shipped + "# changed by the tool\n");
    EXPECT_EQ(read_file(root.file("quellport.conf")), shipped) << "the shipped file stays as it is";
}

TEST(RunFolder, GitIgnoresWhatTheToolWritesThere)
{
    TempFolder scratch;
    std::string out;
    if (!fs::exists(source / ".git") || run({"git", "--version"}, out, scratch) != 0)
        GTEST_SKIP() << "not a git checkout, or no git";
    const std::string repo = source.string();
    struct Case {
        const char* path;
        int status;  // of git check-ignore: 0 ignored, 1 not ignored
    };
    const Case cases[] = {
        {"run/quellport.conf", 0},
        {"run/logs/w600_com101.log", 0},
        {"quellport.conf", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run({"git", "-C", repo, "check-ignore", "-q", "--no-index", c.path}, out, scratch), c.status) << c.path;
}
TEST(RememberPort, TheSimulatorsPortIsRememberedOnlyWhenNoneIsYet)
{
    struct Case {
        const char* name;
        const char* last;  // the PORT section's last= line before
        const char* port;
        int status;
        const char* after;
    };
    const Case cases[] = {
        {"nothing remembered", "last=", "COM5", 0, "last=COM5"},
        {"a port remembered", "last=COM101", "COM5", 0, "last=COM101"},
        {"not a COM name", "last=", "/dev/pts/3", 2, "last="},
    };
    for (const Case& c : cases) {
        TempFolder scratch;
        const std::string conf = scratch.file("quellport.conf");
        // A last= key of another section is no remembered port.
        const std::string other = "[UPDATE]\nlast=\n";
        write_file(conf, other + "[PORT]\n" + c.last + "\n[UI]\nlang=zh\n");
        std::string out;
        EXPECT_EQ(run({(source / "scripts/remember-port").string(), conf, c.port}, out, scratch), c.status) << c.name;
        EXPECT_EQ(read_file(conf), other + "[PORT]\n" + c.after + "\n[UI]\nlang=zh\n") << c.name;
    }
}
}  // namespace
