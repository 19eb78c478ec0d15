// The program's own command line: help, version and wrong usage print and
// exit before any window exists, so they need no display.
#include <gtest/gtest.h>

#include "program_run.h"

namespace {
// Starts the built program as a child process through run() with the display-free base_env(), and
// judges it by its exit status, the start of its stdout and stderr, and the folders it leaves
// behind. A table covers the command line, and two more tests cover the choice of the working
// folder and the usage text. The folder test changes this process's own working folder, because
// the child inherits it, and changes it back afterwards.
const std::string version_line = std::string("quellport ") + QUELLPORT_VERSION + "\n";

TEST(ProgramOptions, PrintAndExitWithoutADisplay)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out_start;  // stdout begins with this ("" : stdout is empty)
        std::string err_start;  // stderr likewise
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: quellport [--help | --version]\n", ""},
        {{"-h"}, 0, "Usage: quellport [--help | --version]\n", ""},
        {{"--version"}, 0, version_line, ""},
        {{"flash", "--version"}, 0, version_line, ""},
        {{"flash", "--port", "COM1", "--version"}, 0, version_line, ""},
        {{"--bogus"}, 2, "", "quellport: unknown option: --bogus\nUsage: quellport"},
        {{"-x"}, 2, "", "quellport: unknown option: -x\nUsage: quellport"},
        {{"bogus"}, 2, "", "quellport: unknown command: bogus\nUsage: quellport"},
        {{"--version", "now"}, 2, "", "quellport: unexpected argument: now\nUsage: quellport"},
        {{"--help", "flash"}, 2, "", "quellport: unexpected argument: flash\nUsage: quellport"},
        {{"--from-desktop", "flash"}, 2, "", "quellport: not an option of the window: flash\nUsage: quellport"},
        {{"--lang", "en", "--help"}, 2, "", "quellport: not an option of the window: --help\nUsage: quellport"},
        {{"--lang", "fr"}, 2, "", "quellport: --lang: fr is not one of zh, en\n"},
        {{"--lang=fr"}, 2, "", "quellport: --lang: fr is not one of zh, en\n"},
        {{"--lang"}, 2, "", "quellport: --lang: needs a value, one of zh, en\n"},
        {{"--lang=en", "--help"}, 2, "", "quellport: not an option of the window: --help\nUsage: quellport"},
    };
    for (const Case& c : cases) {
        // run() hands this to execve, which does not search PATH, so the first entry has to be the
        // path of the binary itself.
        std::vector<std::string> argv = {QUELLPORT_BIN};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome got = run(argv, base_env());
        EXPECT_TRUE(got.exited) << got.err;
        EXPECT_EQ(got.status, c.status) << got.err;
        // An empty prefix would match any output, so an empty expectation is compared with the
        // whole stream instead.
        if (c.out_start.empty()) EXPECT_EQ(got.out, "");
        else EXPECT_EQ(got.out.substr(0, c.out_start.size()), c.out_start) << got.out;
        if (c.err_start.empty()) EXPECT_EQ(got.err, "");
        else EXPECT_EQ(got.err.substr(0, c.err_start.size()), c.err_start) << got.err;
    }
}

TEST(ProgramOptions, AShellStartInAFolderWithoutAKeyFileWorksInTheDataFolderAndSaysSo)
{
    // Both folders start empty, so the program finds no key file where it is started.
    TempDir here, home;
    char was[4096];
    ASSERT_NE(getcwd(was, sizeof was), nullptr);
    ASSERT_EQ(chdir(here.path().c_str()), 0);
    std::vector<std::string> env = base_env();
    // base_env() does not set this variable, so the appended entry is the only one the child sees.
    env.push_back("XDG_DATA_HOME=" + home.path());
    // No display: the window cannot open, after the working folder is chosen.
    const Outcome got = run({QUELLPORT_BIN}, env);
    ASSERT_EQ(chdir(was), 0);
    const std::string note = "quellport: no quellport.conf in this folder: working in " + home.path() + "/quellport\n";
    // Only the start is compared, as the failure to open a window may add its own text after the
    // note.
    EXPECT_EQ(got.err.substr(0, note.size()), note) << got.err;
    EXPECT_EQ(access((home.path() + "/quellport").c_str(), F_OK), 0);
    EXPECT_NE(access((here.path() + "/logs").c_str(), F_OK), 0);
}

TEST(ProgramOptions, UsageNamesEveryCommand)
{
    const Outcome got = run({QUELLPORT_BIN, "--help"}, base_env());
    // The newline and indent match an entry in the command list, not the word elsewhere in the
    // text.
    EXPECT_NE(got.out.find("\n  flash "), std::string::npos) << got.out;
}
}  // namespace
