/*
 * Runs the image command: reads one file name from the arguments, loads the file, prints a summary
 * of what inspection found and turns the verdict into the exit status. The summary goes to
 * standard output, refusals and errors to standard error. Each failure returns at once, so
 * inspection only sees an image that loaded with ImageCheck::ok.
 */
#include "app/image_cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/stop_signals.h"
#include "upgrade/firmware_image.h"
#include "upgrade/image_header.h"

namespace {

constexpr char usage[] =
    "Usage: quellport image FILE\n"
    "Tells what a firmware file is, without a module: the chip (W600 or W800),\n"
    "the kind (secboot or application, compressed or not), the version text,\n"
    "addresses and lengths of every image header in it (an .fls holds several),\n"
    "each checked by its header and body checksums.\n"
    "\n"
    "  --help   this text\n"
    "\n"
    "Exit status 0 for a sound image, 1 for a damaged one (a checksum wrong, a\n"
    "length past the end of the file), 2 for a file that is no W600/W800 image,\n"
    "a file that cannot be read, an output that cannot be written, or wrong\n"
    "arguments.\n";

constexpr int exit_sound = 0;
constexpr int exit_damaged = 1;
constexpr int exit_other = 2;

// Returns the exit status as well, so that a caller can report and leave in one statement.
int wrong_usage(const char* what, const char* arg)
{
    std::fprintf(stderr, "quellport image: %s%s\n%s", what, arg, usage);
    return exit_other;
}

}  // namespace

int image_main(int argc, char** argv)
{
    // A reader that went away or a full disk is said, not a silent death.
    StopSignals signals;
    const char* path = nullptr;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Help ends the run as soon as it is met, even after a file name; behind "--" the same
        // word is a file name.
        if (!options_end && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            std::fputs(usage, stdout);
            return exit_sound;
        }
        // Only the first "--" is taken as the end of the options; a second one is a file name.
        if (!options_end && std::strcmp(arg, "--") == 0) {
            // A lone "-" is no option and falls through to the file name.
            options_end = true;
        } else if (!options_end && arg[0] == '-' && arg[1] != '\0') {
            return wrong_usage("unknown option ", arg);
        } else if (path) {
            return wrong_usage("one file only, not also ", arg);
        } else {
            path = arg;
        }
    }
    if (!path) return wrong_usage("which file? ", "(quellport image FILE)");
    const FirmwareImage image = load_firmware_image(path);
    if (image.check != ImageCheck::ok) {
        std::fprintf(stderr, "quellport image: %s: %s\n", path, image_refusal_reason(image).c_str());
        return exit_other;
    }
    const ImageInfo info = inspect_image(image.bytes);
    std::printf("%s: %s", path, image_summary_en(info).c_str());
    // Output may still sit in the buffer after printf, so the flush brings a write error out
    // before the status is chosen; a sound image whose summary was not written then ends with 2,
    // not 0.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "quellport image: cannot write on standard output: %s\n", std::strerror(errno));
        return exit_other;
    }
    switch (info.verdict) {
    case ImageVerdict::sound: return exit_sound;
    case ImageVerdict::damaged: return exit_damaged;
    // The summary has been printed for this verdict too; only the status differs.
    case ImageVerdict::not_an_image: break;
    }
    return exit_other;
}
