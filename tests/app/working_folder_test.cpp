// The working folder of a start from the desktop menu: where it is, how it
// is made and seeded, and what is left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "app/working_folder.h"
#include "tests/conf/key_file_fixture.h"

namespace {
// Gives each test a temporary folder with a small key file standing for the shipped one, and
// remembers where the process stood. The current folder belongs to the whole process and the tests
// change it, so TearDown goes back to the remembered one; otherwise the next test would start in a
// folder of this one.
class WorkingFolder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(start_, sizeof start_), nullptr);
        shipped_ = dir_.file("shipped.conf");
        std::ofstream(shipped_) << "[ATCOMMAND]\r\nATCMD_40024=AT+WJOIN\r\n";
    }
    void TearDown() override { ASSERT_EQ(chdir(start_), 0); }

    std::string cwd()
    {
        char here[PATH_MAX];
        return getcwd(here, sizeof here) ? here : "";
    }

    TempFolder dir_;
    std::string shipped_;
    char start_[PATH_MAX]{};
};

// XDG_DATA_HOME counts only as an absolute path: unset, empty or relative, it gives way to
// .local/share under HOME. With neither variable set the result is an empty string.
TEST_F(WorkingFolder, FollowsXdgDataHomeElseTheHomeFolder)
{
    struct Case {
        const char* data_home;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data", "/home/u", "/data/quellport"},
        {nullptr, "/home/u", "/home/u/.local/share/quellport"},
        {"relative/path", "/home/u", "/home/u/.local/share/quellport"},
        {"", "/home/u", "/home/u/.local/share/quellport"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        c.data_home ? setenv("XDG_DATA_HOME", c.data_home, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(desktop_working_folder(), c.expected) << (c.data_home ? c.data_home : "(unset)");
    }
}

// Only a shell start in a folder that holds quellport.conf stays there; a desktop start moves
// whether or not the file is present.
TEST_F(WorkingFolder, AShellStartMovesOnlyFromAFolderWithoutAKeyFile)
{
    struct Case {
        bool from_desktop;
        bool conf_here;
        bool moves;
    };
    const Case cases[] = {{false, true, false}, {false, false, true}, {true, true, true}, {true, false, true}};
    for (const Case& c : cases) {
        // A new folder for each row, so the key file of one row is not found by the next.
        TempFolder here;
        if (c.conf_here) std::ofstream(here.file("quellport.conf")) << "[ATCOMMAND]\n";
        // The function is told only how the program was started; it looks for the key file in the
        // current folder, so the test has to stand there.
        ASSERT_EQ(chdir(here.file("").c_str()), 0);
        EXPECT_EQ(uses_desktop_working_folder(c.from_desktop), c.moves)
            << "desktop " << c.from_desktop << ", key file here " << c.conf_here;
        // Leaves the folder before its TempFolder object ends with this pass of the loop.
        ASSERT_EQ(chdir(start_), 0);
    }
}

TEST_F(WorkingFolder, FirstStartMakesTheFolderAndSeedsTheKeyFile)
{
    // Neither "share" nor "deeper" exists yet, so the missing parents have to be made too.
    const std::string folder = dir_.file("share/deeper/quellport");
    // An empty string means success; otherwise the text is the error.
    EXPECT_EQ(enter_working_folder(folder, shipped_), "");
    EXPECT_EQ(cwd(), folder);
    EXPECT_EQ(read_file(dir_.file("share/deeper/quellport/quellport.conf")), read_file(dir_.file("shipped.conf")));
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: the new folder is open to its
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(WorkingFolder, LaterStartsKeepTheUsersKeyFile)
{
    const std::string folder = dir_.file("quellport");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // Differs from the shipped text, so overwriting it would show in the comparison.
    std::ofstream(folder + "/quellport.conf") << "[ATCOMMAND]\nATCMD_40024=mine\n";
    EXPECT_EQ(enter_working_folder(folder, shipped_), "");
    EXPECT_EQ(read_file(dir_.file("quellport/quellport.conf")), "[ATCOMMAND]\nATCMD_40024=mine\n");
}

// A missing shipped file is no error: the folder is still made and entered.
TEST_F(WorkingFolder, NoShippedFileLeavesTheFolderWithoutOne)
{
    const std::string folder = dir_.file("quellport");
    EXPECT_EQ(enter_working_folder(folder, dir_.file("missing.conf")), "");
    EXPECT_EQ(cwd(), folder);
    EXPECT_NE(access((folder + "/quellport.conf").c_str(), F_OK), 0);
}

TEST_F(WorkingFolder, AFolderThatCannotBeMadeIsNamed)
{
    // A regular file in the place of a parent folder makes the creation fail for root as well,
    // which withheld permissions would not.
    std::ofstream(dir_.file("blocker")) << "a file where the folder would go";
    const std::string folder = dir_.file("blocker/quellport");
    std::string error = enter_working_folder(folder, shipped_);
    EXPECT_NE(error.find(folder), std::string::npos) << error;
    // After a failure the process still stands where it was.
    EXPECT_EQ(cwd(), start_);
    // The empty name is what desktop_working_folder gives without XDG_DATA_HOME and HOME; it must
    // be refused too.
    EXPECT_NE(enter_working_folder("", shipped_), "");
}

TEST_F(WorkingFolder, TheShippedFileLiesBesideTheProgramsBinFolder)
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink writes no terminating null, so the length comes from its result.
    std::string path(exe, static_cast<std::size_t>(n));
    // Two cuts, first the program's name, then its folder: /opt/q/bin/prog becomes /opt/q/bin,
    // then /opt/q, and the file is expected under /opt/q/share/quellport.
    std::string parent = path.substr(0, path.rfind('/'));
    parent = parent.substr(0, parent.rfind('/'));
    EXPECT_EQ(shipped_conf_path(), parent + "/share/quellport/quellport.conf");
}
}  // namespace
