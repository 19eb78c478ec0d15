// The image check before a download: what is taken, what is refused, and
// that the bytes taken are the file's bytes at the moment of the check.
#include "upgrade/firmware_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/pty_port.h"

namespace {

namespace fs = std::filesystem;

// Fills a file with a pattern that steps by 7 from 3 (3, 10, 17...) and repeats after 256 bytes,
// so shifted or missing bytes show in a comparison. Size 0 still creates the file, and the stream
// is closed on return, before the image is loaded.
void write_bytes(const fs::path& path, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + 3));
}

TEST(FirmwareImage, IsARegularFileOfOneByteToTwoMebibytes)
{
    struct Case {
        const char* what;
        // Creates what the case needs inside dir and returns its path, which may name nothing at
        // all.
        std::function<std::string(const fs::path& dir)> make;  // the path to check
        ImageCheck check;
        // A refused image must hand over no bytes, so its size is 0.
        std::size_t size;  // bytes taken when ok
    };
    const Case cases[] = {
        {"no path", [](const fs::path&) { return std::string(); }, ImageCheck::none, 0},
        {"one byte", [](const fs::path& d) { write_bytes(d / "a.img", 1); return (d / "a.img").string(); }, ImageCheck::ok, 1},
        {"exactly 2 MiB",
         [](const fs::path& d) { write_bytes(d / "a.img", firmware_image_max); return (d / "a.img").string(); },
         ImageCheck::ok, firmware_image_max},
        {"one byte over 2 MiB",
         [](const fs::path& d) { write_bytes(d / "a.img", firmware_image_max + 1); return (d / "a.img").string(); },
         ImageCheck::too_large, 0},
        {"empty", [](const fs::path& d) { write_bytes(d / "a.img", 0); return (d / "a.img").string(); }, ImageCheck::empty, 0},
        {"missing", [](const fs::path& d) { return (d / "none.img").string(); }, ImageCheck::unreadable, 0},
        {"directory", [](const fs::path& d) { return d.string(); }, ImageCheck::not_a_file, 0},
        {"FIFO",
         [](const fs::path& d) {
             // Opening a FIFO to read normally waits for a writer, and none comes here: a check
             // that simply opened the path could hang.
             EXPECT_EQ(mkfifo((d / "f.img").c_str(), 0600), 0);
             return (d / "f.img").string();
         },
         ImageCheck::not_a_file, 0},
        {"link to a device", [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "z.img"); return (d / "z.img").string(); },
         ImageCheck::not_a_file, 0},
        {"link to an image",
         [](const fs::path& d) {
             // The size expected is that of the target, 5000 bytes, not of the link.
             write_bytes(d / "real.img", 5000);
             fs::create_symlink(d / "real.img", d / "link.img");
             return (d / "link.img").string();
         },
         ImageCheck::ok, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New for each case, since several of them write the same a.img.
        TempDir dir;
        std::string path = c.make(dir.path());
        FirmwareImage image = load_firmware_image(path.c_str());
        EXPECT_EQ(image.check, c.check);
        EXPECT_EQ(image.bytes.size(), c.size);
        if (c.check == ImageCheck::ok) {
            // Read again through the path, so a link is followed here as it was by the check.
            std::ifstream in(path, std::ios::binary);
            std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
            EXPECT_TRUE(file == image.bytes) << "the bytes taken are the file's";
        } else {
            // Each refusal needs words in both languages. The reason below is taken from the whole
            // image, not just the check, because an unreadable file also carries the system's
            // error.
            EXPECT_FALSE(image_refusal_text(c.check).zh.empty());
            EXPECT_FALSE(image_refusal_text(c.check).en.empty());
            EXPECT_NE(image_refusal_reason(image), "");
        }
    }
}

TEST(FirmwareImage, AnUnreadableImageCarriesTheSystemsReason)
{
    FirmwareImage image = load_firmware_image("/nonexistent/w600.img");
    EXPECT_EQ(image.check, ImageCheck::unreadable);
    // The error number is kept in the image, so the reason can still be worded after the failed
    // call.
    EXPECT_EQ(image.error, ENOENT);
    EXPECT_EQ(image_refusal_reason(image), "No such file or directory");
}

}  // namespace
