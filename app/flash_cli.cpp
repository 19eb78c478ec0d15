#include "app/flash_cli.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/flash_many.h"
#include "app/flash_options.h"
#include "app/flash_session.h"
#include "app/flash_status.h"
#include "app/port_arg.h"
#include "app/port_failure.h"
#include "app/session_group.h"
#include "app/stop_signals.h"
#include "app/terminal_safe.h"
#include "serial/port_lock.h"
#include "upgrade/download_texts.h"
#include "upgrade/firmware_image.h"
#include "upgrade/upgrade.h"

namespace {

using namespace std::chrono_literals;

constexpr char usage[] =
    "Usage: quellport flash --port COMn|DEVICE --image FILE [options]\n"
    "Writes a firmware image into a W600/W800 module through its ROM bootloader:\n"
    "resets the module, waits for the bootloader, reads the MAC, erases where\n"
    "needed, switches to the download rate and sends the image with XMODEM-1K.\n"
    "\n"
    "  --port COMn|DEVICE   the serial port, by its COM name (COM1 = /dev/ttyS0,\n"
    "                       COM101 = /dev/ttyUSB0, COM201 = /dev/ttyACM0) or a device path\n"
    "  --image FILE         the image to write (.img, or .fls with the secboot)\n"
    "  --reset MODE         how the module is put into its bootloader:\n"
    "                         at       send \"AT+Z\" to the AT firmware (default)\n"
    "                         esp      send \"AT+RST\"\n"
    "                         rtthread send \"reboot\" to the RT-Thread shell\n"
    "                         rts      pulse DTR (reset) and RTS (boot pin)\n"
    "  --erase              erase the whole flash (2M, secboot, image areas) first;\n"
    "                       without it only an .fls image erases the secboot\n"
    "  --baud N             download rate: 115200, 460800, 921600, 1000000 or\n"
    "                       2000000 (default), the rates the bootloader can switch to\n"
    "  --console-baud N     the module's console rate (default 115200)\n"
    "  --sync-timeout S     give up when the bootloader has not prompted within\n"
    "                       S seconds (default 30); reset the module by hand meanwhile\n"
    "  --lang zh|en         the language of the texts (default: [UI] lang of\n"
    "                       quellport.conf, else the locale: zh… Chinese, else English)\n"
    "  --no-image-check     send a file without a W600/W800 image header all the same\n"
    "                       (a format the check does not know); a damaged image is\n"
    "                       never sent\n"
    "  --help               this text\n"
    "\n"
    "The image must be a readable regular file of 1 byte to 2 MiB; it is read\n"
    "once, before the module is touched, and sent from memory. Its headers are\n"
    "checked first (see quellport image), and an image for the other chip than\n"
    "the MAC reply names is refused before anything is erased or sent.\n"
    "\n"
    "Progress goes to standard error, the module's MAC (XX-XX-XX-XX-XX-XX) to\n"
    "standard output as soon as it is read. Exit status 0 when the image was\n"
    "written (also when the module still waits in its bootloader and must be\n"
    "reset by hand: \"written, reset by hand\", and when it was not seen running\n"
    "afterwards: \"written, not seen starting\"), 1 when the download failed, 2 for\n"
    "wrong arguments (a refused image, a port that does not exist or cannot be\n"
    "opened).\n"
    "\n"
    "--port given more than once, or as \"all\" (every USB serial adapter), writes\n"
    "several modules at once; --report FILE records each (quellport flash\n"
    "--port all --help tells more).\n";

// A stopped download gives its port back within seconds (the rate packet
// back to the console rate, the port's close); the run ends without
// waiting longer for one that does not.
constexpr auto stop_bound = 15s;
// How often the wait for the download looks for a stop signal.
constexpr auto pass_interval = 50ms;

void say(const std::string& text)
{
    std::fprintf(stderr, "quellport flash: %s\n", text.c_str());
}

// What the run shows of the download: the status texts of the window on
// standard error, a line each, the progress as a bar redrawn in place when
// standard error is a terminal (else a line per tenth), message boxes as
// "error: " lines, the MAC alone on standard output. A MAC that cannot be
// written (standard output went away) stops the download: the script that
// wanted it is gone.
class RunObserver : public DownloadObserver {
public:
    RunObserver(Language language, SessionGroup& group)
        : bar_(isatty(STDERR_FILENO) == 1), language_(language), group_(group)
    {
    }

    void on_event(const DownloadEvent& event) override
    {
        const ShownText shown = shown_text(event, language_);
        if (const auto* mac = std::get_if<MacEvent>(&event)) print_mac(*mac);
        if (const auto* progress = std::get_if<ProgressEvent>(&event)) {
            show_progress(*progress, shown.text);
            return;
        }
        if (shown.where == ShownText::Where::status) line(shown.text);
        if (shown.where == ShownText::Where::box) line("error: " + shown.text);
    }

    // The error of the MAC's write on standard output, 0 when it went.
    int output_error() const { return output_error_; }

private:
    // The MAC as the bootloader reported it, alone on standard output, for
    // scripts that record which module they wrote.
    void print_mac(const MacEvent& mac)
    {
        std::printf("%s\n", mac_address_text(mac.address).c_str());
        if (std::fflush(stdout) == 0) return;
        output_error_ = errno;
        group_.stop();
    }
    void show_progress(const ProgressEvent& p, const std::string& text)
    {
        if (bar_) {
            draw_bar(p.percent);
        } else if (p.percent / 10 != logged_tenth_) {
            // Without a terminal, a line for every tenth of the image.
            logged_tenth_ = p.percent / 10;
            line(text);
        }
    }
    void draw_bar(int percent)
    {
        constexpr int width = 40;
        std::string bar(static_cast<std::size_t>(percent * width / 100), '#');
        bar.resize(width, '.');
        std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
        std::fflush(stderr);
        in_bar_ = true;
    }
    void line(const std::string& text)
    {
        if (in_bar_) std::fputc('\n', stderr);
        in_bar_ = false;
        std::fprintf(stderr, "%s\n", text.c_str());
    }

    bool bar_;
    Language language_;
    SessionGroup& group_;
    bool in_bar_ = false;
    int logged_tenth_ = -1;
    int output_error_ = 0;
};

// The download on the port as a session of its own, the stop signals
// passed on to it: the exit status, the verdict said.
int download_on(const FlashOptions& o, int com, const FirmwareImage& firmware, DeviceFolder& folder)
{
    SessionGroup group(1);
    RunObserver observer(o.language, group);
    FlashResult result;
    const FlashModuleRun run{o, com, terminal_safe(o.ports.front()), firmware, group.running()};
    // Opened here, so that a port that does not open is refused before
    // any thread starts.
    const int fd = open_module_port(run, result);
    if (fd < 0) {
        say(result.reason);
        return result.status;
    }
    std::string error;
    if (!group.start(0, [&] { result = flash_module_on(run, fd, observer); }, error)) {
        release_port(fd);
        say(error);
        return exit_module_failed;
    }
    if (!group.run_to_end(pass_interval, stop_bound, [](std::size_t) {}, [] {})) {
        say("stopped; the port was not given back within " + std::to_string(stop_bound.count()) + " s");
        folder.remove();
        end_process_now(exit_module_failed);
    }
    if (observer.output_error() != 0)
        say(std::string("cannot write the MAC on standard output: ") + std::strerror(observer.output_error()));
    const std::string words = verdict_words(result);
    if (!words.empty()) say(words);
    return observer.output_error() != 0 && result.status == exit_ok ? exit_module_failed : result.status;
}

// The run on one port after its arguments were parsed: the exit status,
// its reason said.
int flash_one(const FlashOptions& o)
{
    // Checked and read once, before the module is touched: the bytes sent
    // are the bytes checked.
    const FirmwareImage firmware = load_firmware_image(o.image.c_str());
    if (const std::string refused = unsendable_image_words(o, firmware); !refused.empty()) {
        say(refused);
        return exit_usage;
    }
    // Before the device folder, which leaves the signals alone that the run
    // takes itself: a SIGPIPE as the folder is made ends nothing.
    StopSignals signals;
    DeviceFolder folder("quellport flash");
    const int com = folder.com_of(o.ports.front());
    if (com == 0) return exit_usage;
    return download_on(o, com, firmware, folder);
}

}  // namespace

int flash_main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    std::optional<Language> given;
    std::string refusal;
    if (!take_language_option(args, given, refusal)) {
        say(refusal);
        return exit_usage;
    }
    FlashOptions o;
    o.language = headless_language(given);
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    const Parsed parsed = parse_flash_options(argc, args.data(), o);
    if (parsed == Parsed::refused) return exit_usage;
    if (parsed == Parsed::help) {
        std::fputs(o.many() ? flash_many_usage : usage, stdout);
        return exit_ok;
    }
    return o.many() ? flash_many(o) : flash_one(o);
}
