// The replacement of the program file by a verified package: the helper's
// steps in this process (table of outcomes), and one whole update of a
// program copy in a temporary folder, from the check to the new build
// running with no arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <mutex>
#include <vector>

#include "tests/update/update_fixture.h"
#include "update/self_replace.h"

namespace {

using namespace update_test;

// A new build that records how many arguments it was started with.
std::string recording_build(const fs::path& record)
{
    return "#!/bin/sh\necho $# > '" + record.string() + "'\n";
}

mode_t mode_of(const fs::path& p)
{
    struct stat st{};
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// The notices the helper gives, in order.
struct Notices {
    std::mutex lock;
    std::vector<std::pair<std::string, NoticeKind>> seen;
    ReplaceNotice sink()
    {
        return [this](const Message& text, NoticeKind kind) {
            std::lock_guard g(lock);
            seen.emplace_back(render(text, Language::zh), kind);
        };
    }
};

// A pipe whose writing end stands for the old process: closed at once
// unless the old process is to stay.
struct OldProcess {
    int fds[2];
    explicit OldProcess(bool ended)
    {
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        if (ended) close(fds[1]);
        else
            held = fds[1];
    }
    ~OldProcess()
    {
        if (held >= 0) close(held);
    }
    int held = -1;
};

// A process number that no process has any more.
pid_t ended_process()
{
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// What a helper killed while it wrote leaves beside the program.
fs::path left_by_killed_helper(const fs::path& folder)
{
    const fs::path file = folder / (".quellport-new-" + std::to_string(ended_process()) + "-Kx9Qz2");
    write_file(file, std::string(4096, 'p'));
    return file;
}

std::vector<fs::path> leftovers(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with(".quellport-")) found.push_back(e.path());
    return found;
}

TEST(Replacement, HelperOutcomes)
{
    struct Case {
        const char* name;
        bool old_ends = true;
        bool program_writable_folder = true;
        bool changed_after_check = false;
        bool runnable = true;
        int status;
        const char* notice;  // nullptr: none
        bool replaced;
    };
    const Case cases[] = {
        {.name = "replaced and started", .status = 0, .notice = nullptr, .replaced = true},
        {.name = "new build cannot start", .runnable = false, .status = 0, .notice = "更新完成，请重新运行!",
         .replaced = true},
        {.name = "folder not writable", .program_writable_folder = false, .status = 255,
         .notice = "新版本下载完成，自动更新失败，请打开目录自行解压使用!", .replaced = false},
        {.name = "package changed after the check", .changed_after_check = true, .status = 255,
         .notice = "新版本下载完成，自动更新失败，请打开目录自行解压使用!", .replaced = false},
        {.name = "old process does not end", .old_ends = false, .status = 255,
         .notice = "新版本下载完成，自动更新失败，请打开目录自行解压使用!", .replaced = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path record = dir.path() / "ran";
        const fs::path package = dir.path() / "quellport.zip";
        // A plain text has no interpreter line: it cannot be started.
        const std::string build = c.runnable ? recording_build(record) : "not a program\n";
        write_file(package, build);
        const std::string digest = package_digest(build);
        if (c.changed_after_check) write_file(package, build + "# more\n");
        // /proc takes no new file, not even from root.
        const fs::path program = c.program_writable_folder ? dir.path() / "bin" / "quellport" : "/proc/version";
        if (c.program_writable_folder) {
            write_file(program, "the old build");
            fs::permissions(program, static_cast<fs::perms>(0750));
        }
        const std::string before = read_file(program);
        if (c.program_writable_folder) left_by_killed_helper(program.parent_path());
        OldProcess old(c.old_ends);
        Notices notices;

        const int status = run_replacement({old.fds[0], package.string(), program.string(), digest},
                                           c.old_ends ? std::chrono::milliseconds(30000) : std::chrono::milliseconds(200),
                                           notices.sink());

        EXPECT_EQ(status, c.status);
        if (c.notice) {
            ASSERT_EQ(notices.seen.size(), 1u);
            EXPECT_EQ(notices.seen[0].first, c.notice);
            EXPECT_EQ(notices.seen[0].second, c.status == 0 ? NoticeKind::information : NoticeKind::error);
        } else {
            EXPECT_TRUE(notices.seen.empty());
        }
        if (c.replaced) {
            EXPECT_EQ(read_file(program), build);
            EXPECT_EQ(mode_of(program), 0750u) << "the program keeps its mode bits";
            EXPECT_FALSE(fs::exists(package)) << "the package became the program";
        } else {
            EXPECT_EQ(read_file(program), before);
            EXPECT_TRUE(fs::exists(package)) << "the package stays for the user";
        }
        if (c.program_writable_folder) {
            EXPECT_TRUE(leftovers(program.parent_path()).empty()) << "neither its own nor a killed helper's";
        }
        if (c.replaced && c.runnable) {
            EXPECT_TRUE(wait_until([&] { return read_file(record) == "0\n"; })) << read_file(record);
        }
    }
}

// Only a file whose helper is gone is a left-over: one of a helper that is
// still writing stays.
TEST(Replacement, LeftOversOfAKilledHelperGoAndThoseOfARunningOneStay)
{
    TempDir dir;
    const fs::path killed = left_by_killed_helper(dir.path());
    const std::string own = ".quellport-new-" + std::to_string(getpid());
    const fs::path running = dir.path() / (own + "-Ab12Cd");
    write_file(running, "being written");
    // Older than this process: the number was given again since.
    const fs::path reused = dir.path() / (own + "-Ef34Gh");
    write_file(reused, "old");
    fs::last_write_time(reused, fs::last_write_time(running) - std::chrono::hours(24 * 365));
    const fs::path unnumbered = dir.path() / ".quellport-new-Ij56Kl";
    write_file(unnumbered, "no helper names a file so");
    const fs::path program = dir.path() / "quellport";
    write_file(program, "the program");

    remove_left_over_replacements(dir.path());

    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_FALSE(fs::exists(unnumbered));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(program));
}

TEST(Replacement, MalformedHelperCommandLineChangesNothing)
{
    Notices notices;
    char flag[] = "--replace-helper", fd[] = "x", a[] = "a", b[] = "b", c[] = "c";
    char* wrong_fd[] = {flag, fd, a, b, c, nullptr};
    char* too_few[] = {flag, a, nullptr};
    EXPECT_EQ(replace_helper_main(5, wrong_fd, notices.sink()), 2);
    EXPECT_EQ(replace_helper_main(2, too_few, notices.sink()), 2);
    EXPECT_TRUE(notices.seen.empty());
}

// The whole way: a copy of a program that runs the update check, started
// from another working directory, is replaced by a signed script, which
// then runs with no arguments in that working directory.
TEST(Replacement, ACopyOfTheProgramIsReplacedByTheSignedNewBuild)
{
    without_proxy();
    TempDir dir;
    const fs::path program = dir.path() / "bin" / "quellport";
    const fs::path work = dir.path() / "work";
    fs::create_directories(program.parent_path());
    fs::create_directories(work);
    fs::copy_file(UPDATE_DRIVER, program);
    fs::permissions(program, static_cast<fs::perms>(0755));
    const fs::path record = dir.path() / "ran";
    const std::string build = "#!/bin/sh\necho \"$# $PWD\" > '" + record.string() + "'\n";
    const fs::path root = dir.path() / "root";
    write_file(root / "test/wm/quellport.zip", build);
    const SigningKey key = make_key(dir.path(), "release");
    sign(key, root / "test/wm/quellport.zip", "quellport 999.0.0");
    HttpServer server(root, "plain", dir.path());
    write_file(work / "quellport.conf", "[UPDATE]\nhost=" + server.host() + "\npubkey=" + key.public_line + "\n");
    const fs::path out = dir.path() / "out", err = dir.path() / "err";
    write_file(out, "");

    ChildProcess old({program.string()}, out.string(), err.string(), work.string());
    ASSERT_TRUE(old.started());
    EXPECT_EQ(old.wait(default_wait_bound), 1) << read_file(out) << read_file(err);

    EXPECT_TRUE(wait_until([&] { return read_file(record) == "0 " + work.string() + "\n"; }))
        << read_file(record) << read_file(err);
    EXPECT_EQ(read_file(program), build);
    EXPECT_EQ(mode_of(program), 0755u);
    EXPECT_FALSE(fs::exists(work / "quellport.zip"));
    EXPECT_TRUE(leftovers(program.parent_path()).empty());
    EXPECT_NE(read_file(out).find("新版本下载完成，即将关闭更新!"), std::string::npos);
}

// The program's start (its first, silent check) removes what a killed
// helper left, even when the check itself gets nowhere.
TEST(Replacement, TheNextStartRemovesWhatAKilledHelperLeft)
{
    TempDir dir;
    const fs::path program = dir.path() / "bin" / "quellport";
    fs::create_directories(program.parent_path());
    fs::copy_file(UPDATE_DRIVER, program);
    const fs::path left = left_by_killed_helper(program.parent_path());
    write_file(dir.path() / "quellport.conf", "[UPDATE]\nhost=\npubkey=\n");
    const fs::path out = dir.path() / "out";
    write_file(out, "");

    ChildProcess start({program.string()}, out.string(), (dir.path() / "err").string(), dir.path().string());
    ASSERT_TRUE(start.started());
    EXPECT_EQ(start.wait(default_wait_bound), 0);
    EXPECT_EQ(read_file(out), "检测更新失败2! 未设置更新服务器：请在quellport.conf的[UPDATE]中设置host\n");
    EXPECT_FALSE(fs::exists(left));
}

// Closing the window during the download: the process ends with
// std::quick_exit while the download runs on its worker, and the cut
// download file goes with it.
TEST(Replacement, ClosingDuringTheDownloadLeavesNoDownloadFile)
{
    without_proxy();
    TempDir dir;
    const fs::path root = dir.path() / "root";
    std::string package = "#!/bin/sh\n";
    while (package.size() < 64 * 1024) package += "# filler line of the package\n";
    write_file(root / "test/wm/quellport.zip", package);
    // Half the package, then nothing: the download is under way for as long
    // as the test wants.
    HttpServer server(root, "stall", dir.path());
    const SigningKey key = make_key(dir.path(), "release");
    write_file(dir.path() / "quellport.conf",
               "[UPDATE]\nhost=" + server.host() + "\npubkey=" + key.public_line + "\n");
    const fs::path out = dir.path() / "out";
    write_file(out, "");

    ChildProcess window({UPDATE_DRIVER, "--close-while-downloading"}, out.string(), (dir.path() / "err").string(),
                        dir.path().string());
    ASSERT_TRUE(window.started());
    EXPECT_EQ(window.wait(default_wait_bound), 0) << read_file(out);
    EXPECT_NE(read_file(out).find("新版本已下载"), std::string::npos) << read_file(out);
    EXPECT_FALSE(fs::exists(dir.path() / "quellport.zip")) << "the cut download is left behind";
}

}  // namespace
