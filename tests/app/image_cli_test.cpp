// "quellport image FILE", the real program: what it prints about a file and
// the exit status that scripts test.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/image_format.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_port.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Limit given to each wait on the program in both tests.
constexpr auto program_bound = 30s;

// A file that does not open gives an empty string, just as an empty file does.
std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // program run next sees the whole file. With no bytes the file is still created, which the
    // empty file case needs.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// A secboot spec is uncompressed and an application spec compressed, which is why the table
// expects "application, compressed" but plain "secboot". The two kinds also pass image_body a
// different second argument.
qpsim::ImageSpec spec_of(qpsim::Chip chip, std::size_t body, bool secboot)
{
    qpsim::ImageSpec s;
    s.chip = chip;
    s.secboot = secboot;
    s.compressed = !secboot;
    s.body = qpsim::image_body(body, secboot ? 5 : 6);
    return s;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class ImageCommand : public ::testing::Test {
protected:
    // Takes only what follows "quellport image" and sends both streams to files in the test's
    // folder, which are read back once the program has been waited for.
    Outcome run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {QUELLPORT_BINARY, "image"});
        const fs::path out = fs::path(dir.path()) / "out.txt", err = fs::path(dir.path()) / "err.txt";
        // Creates or empties out.txt and closes it at once, so output of an earlier row cannot
        // count for this one. The braces matter: with parentheses the line would declare a
        // variable named out.
        std::ofstream{out};
        Outcome r;
        {
            ChildProcess program(args, out.string(), err.string());
            // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
            // returning Outcome cannot do.
            EXPECT_TRUE(program.started());
            r.status = program.wait(program_bound);
        }
        r.out = read_all(out);
        r.err = read_all(err);
        return r;
    }
    std::string file(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const fs::path p = fs::path(dir.path()) / name;
        write_file(p, bytes);
        return p.string();
    }
    TempDir dir;
};

// Each text in out is searched for separately, so their order is not checked. An empty err demands
// silence on standard error only when status is 0; for other statuses it checks nothing.
struct Case {
    const char* what;
    std::vector<std::string> args;  // after "quellport image"
    int status;
    std::vector<std::string> out;   // texts standard output holds
    std::string err;                // a text standard error holds
};

// The statuses form three groups: 0 for a sound image or the help, 1 for an image that is
// recognised but damaged, 2 for a file that is no image or cannot be read and for wrong usage.
TEST_F(ImageCommand, PrintsEveryHeaderAndExitsByTheVerdict)
{
    // The header takes 56 bytes (0x38), so the file has 56 + 300000 = 300056 bytes, and 300056 /
    // 1024 gives the 293.0 KB expected below.
    const std::vector<std::uint8_t> app = qpsim::build_image(spec_of(qpsim::Chip::w600, 300000, false));
    std::vector<std::uint8_t> damaged = app;
    // Offset 5000 lies past the 56-byte header, so one flipped bit spoils the body alone: the size
    // and header fields stay right and only the body checksum can fail.
    damaged[5000] ^= 0x10;
    const std::string img = file("w600.img", app);
    // The W600 file opens with a header of its own, so secboot starts at 0x38, while the W800 file
    // below has secboot at 0. The application is expected at 0x00E038 = 57400, well past the
    // secboot's end at 56 + 56 + 26000 = 26112.
    const std::string fls = file("w600.fls", qpsim::build_fls(spec_of(qpsim::Chip::w600, 26000, true),
                                                             spec_of(qpsim::Chip::w600, 280000, false)));
    const std::string w800 = file("w800.fls", qpsim::build_fls(spec_of(qpsim::Chip::w800, 31000, true),
                                                              spec_of(qpsim::Chip::w800, 280000, false)));
    const std::string bad = file("bad.img", damaged);
    // One byte short: the header still announces 300000 body bytes, but 299999 follow it.
    const std::string cut = file("cut.img", std::vector<std::uint8_t>(app.begin(), app.end() - 1));
    const std::string text = file("notes.img", {'h', 'e', 'l', 'l', 'o'});
    const std::string empty = file("empty.img", {});
    const std::string dash = file("-odd.img", app);
    const Case cases[] = {
        {"W600 application", {img}, 0,
         {img + ": W600 image, 300056 bytes (293.0 KB): sound\n",
          "  header at 0x000000: W600 application, compressed, version \"G3.04.00\", run address 0x08010100, body 300000 bytes at 0x000038"},
         ""},
        {"W600 .fls", {fls}, 0,
         {": W600 .fls image, ", ": sound\n", "header at 0x000000: W600 .fls header over the flash image",
          "header at 0x000038: W600 secboot", "header at 0x00E038: W600 application, compressed"},
         ""},
        {"W800 .fls", {w800}, 0, {": W800 .fls image, ", "header at 0x000000: W800 secboot", "W800 application, compressed"}, ""},
        {"body checksum wrong", {bad}, 1, {": W600 image, 300056 bytes (293.0 KB): damaged: body checksum wrong\n",
                                           ", body 300000 bytes: body checksum wrong\n"}, ""},
        {"length past the end", {cut}, 1, {"damaged: the length field runs past the end of the file"}, ""},
        {"no W600/W800 image", {text}, 2, {text + ": not a W600/W800 image (no image header at its start), 5 bytes (5 B)\n"}, ""},
        {"empty file", {empty}, 2, {}, empty + ": the file is empty"},
        {"missing file", {(fs::path(dir.path()) / "none.img").string()}, 2, {}, "none.img: No such file or directory"},
        {"a folder", {dir.path()}, 2, {}, "not a regular file"},
        {"a name like an option after --", {"--", dash}, 0, {": sound\n"}, ""},
        {"no file", {}, 2, {}, "Usage: quellport image FILE"},
        {"two files", {img, fls}, 2, {}, "one file only"},
        {"unknown option", {"--fast", img}, 2, {}, "unknown option --fast"},
        {"help", {"--help"}, 0, {"Usage: quellport image FILE", "Exit status 0 for a sound image, 1 for a damaged one"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        for (const std::string& t : c.out) EXPECT_NE(r.out.find(t), std::string::npos) << t << "\nin:\n" << r.out;
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
        }
    }
}

// A report that cannot be written (a full disk here; a reader that went
// away ends the same way, as SIGPIPE is ignored) is said, exit 2.
TEST_F(ImageCommand, AnOutputThatCannotBeWrittenIsSaid)
{
    const std::string img = file("w600.img", qpsim::build_image(spec_of(qpsim::Chip::w600, 3000, false)));
    const fs::path err = fs::path(dir.path()) / "err.txt";
    ChildProcess program({QUELLPORT_BINARY, "image", img}, "/dev/full", err.string());
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(program_bound), 2);
    EXPECT_EQ(read_all(err), "quellport image: cannot write on standard output: No space left on device\n");
}

// Starts the program directly because run() would put "image" before --help and get that command's
// own help instead of the list of commands.
TEST_F(ImageCommand, IsListedAmongTheCommands)
{
    const fs::path out = fs::path(dir.path()) / "out.txt";
    std::ofstream{out};
    ChildProcess program({QUELLPORT_BINARY, "--help"}, out.string());
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(program_bound), 0);
    EXPECT_NE(read_all(out).find("  image    tell what a firmware file is"), std::string::npos) << read_all(out);
}

}  // namespace
