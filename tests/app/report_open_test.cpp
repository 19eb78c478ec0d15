// The many-port front end opens the files the user names (the report, the
// image) without waiting on them: a FIFO given by mistake is refused with
// exit status 2 at once instead of holding the program before any module
// is touched. Run as the program, with a bound, so that a hang fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/pty_port.h"

namespace {

namespace fs = std::filesystem;

// Far above the moment a refusal takes; a blocked open never ends.
constexpr std::chrono::seconds refusal_bound{20};

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ManyPortFiles, AFifoIsRefusedAtOnce)
{
    TempDir dir;
    const fs::path image = fs::path(dir.path()) / "fw.img";
    std::ofstream(image) << "an image";
    const fs::path fifo = fs::path(dir.path()) / "named.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path err = fs::path(dir.path()) / "err";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"report", {"--port", "/dev/null", "--image", image.string(), "--report", fifo.string()},
         "the report " + fifo.string() + " is not a regular file"},
        {"image", {"--port", "/dev/null", "--port", "/dev/zero", "--image", fifo.string()},
         "cannot read " + fifo.string() + ": not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {QUELLPORT_BINARY, "flash"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess run(argv, "/dev/null", err.string(), dir.path());
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.wait(refusal_bound), 2) << read_file(err);
        EXPECT_NE(read_file(err).find(c.says), std::string::npos) << read_file(err);
    }
}

}  // namespace
