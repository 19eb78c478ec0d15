#include "app/flash_cli.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "app/flash_many.h"
#include "app/flash_options.h"
#include "app/port_arg.h"
#include "core/control_ids.h"
#include "core/headless_window.h"
#include "core/state.h"
#include "serial/port_diagnosis.h"
#include "serial/port_names.h"
#include "serial/terminal_port.h"
#include "upgrade/bootloader_commands.h"
#include "upgrade/firmware_image.h"
#include "upgrade/upgrade.h"
#include "upgrade/upgrade_texts.h"

namespace {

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
    "  --help               this text\n"
    "\n"
    "The image must be a readable regular file of 1 byte to 2 MiB; it is read\n"
    "once, before the module is touched, and sent from memory.\n"
    "\n"
    "Progress goes to standard error, the module's MAC (XX-XX-XX-XX-XX-XX) to\n"
    "standard output as soon as it is read. Exit status 0 when the image was\n"
    "written, 1 when the download failed, 2 for wrong arguments (a refused\n"
    "image, a port that does not exist).\n"
    "\n"
    "--port given more than once, or as \"all\" (every USB serial adapter), writes\n"
    "several modules at once; --report FILE records each (quellport flash\n"
    "--port all --help tells more).\n";

struct Options {
    std::string port;
    std::string image;
    int reset_box = 0;  // the check box of the reset mode, 0 for AT+Z
    bool erase = false;
    int baud = 2000000;
    int console_baud = 115200;
    int sync_timeout_s = 30;
};

// Ctrl-C and termination act as the stop button.
void request_stop(int)
{
    entryupd.store(0);
}

// Only a rate the bootloader has a rate packet for: with any other the
// bootloader stays at 115200 while the port changes, and every block fails.
bool parse_download_rate(const char* text, int& rate)
{
    return parse_int(text, 1, 4000000, rate) && has_rate_packet(rate);
}

bool parse_reset(const char* text, int& box)
{
    static const struct {
        const char* name;
        int box;
    } modes[] = {{"at", 0}, {"esp", idc::reset_esp}, {"rtthread", idc::reset_rtthread}, {"rts", idc::reset_rts}};
    for (const auto& m : modes) {
        if (std::strcmp(text, m.name) == 0) {
            box = m.box;
            return true;
        }
    }
    return false;
}

// 0 when parsed, 1 for --help, -1 (reason printed) otherwise.
int parse(int argc, char** argv, Options& o)
{
    optind = 1;
    opterr = 1;
    for (int c; (c = getopt_long(argc, argv, "", flash_options, nullptr)) != -1;) {
        bool ok = true;
        switch (c) {
        case opt_port: o.port = optarg; break;
        case opt_image: o.image = optarg; break;
        case opt_reset: ok = parse_reset(optarg, o.reset_box); break;
        case opt_erase: o.erase = true; break;
        case opt_baud: ok = parse_download_rate(optarg, o.baud); break;
        case opt_console: ok = parse_int(optarg, 1, 4000000, o.console_baud); break;
        case opt_sync: ok = parse_int(optarg, 1, 86400, o.sync_timeout_s); break;
        case opt_help: return 1;
        default: return -1;  // --report included: only the many-port run keeps a record
        }
        if (!ok) {
            std::fprintf(stderr, "quellport flash: bad value for --%s: %s\n", flash_options[c - 1].name, optarg);
            return -1;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "quellport flash: unexpected argument: %s\n", argv[optind]);
        return -1;
    }
    if (o.port.empty() || o.image.empty()) {
        std::fputs("quellport flash: --port and --image are required (see --help)\n", stderr);
        return -1;
    }
    return 0;
}

// The MAC as the bootloader reported it, alone on standard output, for
// scripts (and the many-port front end) that record which module they wrote.
void print_mac()
{
    std::printf("%02X-%02X-%02X-%02X-%02X-%02X\n", query_macaddr[0], query_macaddr[1], query_macaddr[2],
                query_macaddr[3], query_macaddr[4], query_macaddr[5]);
    std::fflush(stdout);
}

// Status texts on standard error: a line each, the progress as a bar
// redrawn in place when standard error is a terminal.
class Reporter {
public:
    explicit Reporter(HeadlessWindow& window) : bar_(isatty(STDERR_FILENO) == 1)
    {
        window.on_set_text = [this](int id, const std::string& text) {
            if (id == idc::status) status(text);
        };
        window.on_message_box = [this](const std::string& text) { box(text); };
    }
    // Waits until the bootloader answered or the bound passed; false then.
    bool wait_for_sync(std::chrono::seconds bound)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return synced_ || finished_; });
    }
    void finish()
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }
    // Why the download failed: the first message box, else the last status.
    // When that box is only the failed reopen of the port (after an
    // unplugged adapter), the status before it names the cause.
    std::string reason(const std::string& port) const
    {
        std::lock_guard lock(mutex_);
        if (!box_.empty() && box_ == box_port_open_failed && !status_before_box_.empty())
            return status_before_box_ + " (" + box_ + ")";
        if (!box_.empty()) return box_;
        if (!last_.empty()) return last_;
        return port + " could not be opened for the download (in use, or no permission)";
    }

private:
    void status(const std::string& text)
    {
        {
            std::lock_guard lock(mutex_);
            last_ = text;
            if (text.rfind(text_synced, 0) == 0) {
                synced_ = true;
                print_mac();
            }
            changed_.notify_all();
        }
        const int percent = progress_percent(text.c_str());
        if (percent < 0) {
            line(text);
        } else if (bar_) {
            draw_bar(percent);
        } else if (percent / 10 != logged_tenth_) {
            // Without a terminal, a line for every tenth of the image.
            logged_tenth_ = percent / 10;
            line(text);
        }
    }
    void box(const std::string& text)
    {
        {
            std::lock_guard lock(mutex_);
            if (box_.empty()) {
                box_ = text;
                status_before_box_ = last_;
            }
        }
        line("error: " + text);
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
    bool in_bar_ = false;
    int logged_tenth_ = -1;
    std::string box_;  // the first message box
    std::string status_before_box_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string last_;
    bool synced_ = false;
    bool finished_ = false;
};

void report_refused_image(const std::string& path, const FirmwareImage& image)
{
    const char* what = image.check == ImageCheck::unreadable ? "cannot read" : "refused image";
    std::fprintf(stderr, "quellport flash: %s %s: %s\n", what, path.c_str(), image_refusal_reason(image).c_str());
}

// Why the port could not be opened, naming the device looked for: exit
// status 2 for a port that does not exist (or no longer does), 1 for one
// that cannot be had.
int report_unopened_port(const std::string& port, int com)
{
    int error = errno;
    if (com_device_name(com).empty()) {
        std::fprintf(stderr,
                     "quellport flash: %s: no such port (COM1-100 are ttyS, COM101-200 ttyUSB, COM201-300 ttyACM)\n",
                     port.c_str());
        return 2;
    }
    const PortDiagnosis d = diagnose_com_port(com, error);
    if (d.trouble == PortTrouble::gone && d.entry.empty()) {
        const char* folders = std::getenv("QUELLPORT_DEVICES");
        std::fprintf(stderr, "quellport flash: %s: no serial device %s in %s\n", port.c_str(), d.device.c_str(),
                     folders && *folders ? folders : "/dev");
        return 2;
    }
    std::fprintf(stderr, "quellport flash: %s %s\n", port.c_str(), explain_in_english(d).c_str());
    return d.trouble == PortTrouble::gone ? 2 : 1;
}

}  // namespace

int flash_main(int argc, char** argv)
{
    if (flash_many_wanted(argc, argv)) return flash_many_main(argc, argv);
    Options o;
    int parsed = parse(argc, argv, o);
    if (parsed == 1) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (parsed < 0) return 2;
    // Checked and read once, before the module is touched: the bytes sent
    // are the bytes checked.
    FirmwareImage firmware = load_firmware_image(o.image.c_str());
    if (firmware.check != ImageCheck::ok) {
        report_refused_image(o.image, firmware);
        return 2;
    }
    DeviceFolder folder("quellport flash");
    int com = folder.com_of(o.port);
    if (com == 0) return 2;

    HeadlessWindow window;
    if (o.reset_box != 0) window.set_check(o.reset_box, BST_CHECKED);
    window.set_check(idc::erase_flash, o.erase ? BST_CHECKED : 0);
    comnum.store(com);
    com_bdrate.store(o.console_baud);
    xcom_bdrate.store(o.baud);
    // The port is taken, locked, as the window's monitor holds it; the
    // download hands it on from there.
    int fd = open_terminal_sequence(com, o.reset_box == idc::reset_rts);
    if (fd < 0) return report_unopened_port(o.port, com);
    comfd.store(fd);
    entryupd.store(1);

    struct sigaction stop {};
    stop.sa_handler = request_stop;
    struct sigaction old_int {}, old_term {};
    sigaction(SIGINT, &stop, &old_int);
    sigaction(SIGTERM, &stop, &old_term);

    Reporter reporter(window);
    bool sync_timed_out = false;
    // Without a stop button, the wait for the bootloader needs a bound.
    std::thread watchdog([&] {
        if (!reporter.wait_for_sync(std::chrono::seconds(o.sync_timeout_s))) {
            sync_timed_out = true;
            entryupd.store(0);
        }
    });
    int result = run_upgrade(window, o.image.c_str(), firmware);
    reporter.finish();
    watchdog.join();
    window.on_set_text = nullptr;
    window.on_message_box = nullptr;
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);

    close_comfd();
    entryupd.store(0);
    if (result == 0) return 0;
    if (sync_timed_out)
        std::fprintf(stderr, "quellport flash: the bootloader did not prompt within %d s\n", o.sync_timeout_s);
    else
        std::fprintf(stderr, "quellport flash: failed: %s\n", reporter.reason(o.port).c_str());
    return 1;
}
