#include "app/flash_cli.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/flash_event_line.h"
#include "app/flash_many.h"
#include "app/flash_options.h"
#include "app/port_arg.h"
#include "app/port_failure.h"
#include "core/download_rate.h"
#include "core/state.h"
#include "files/fd_io.h"
#include "serial/port_lock.h"
#include "serial/port_names.h"
#include "serial/terminal_port.h"
#include "upgrade/bootloader_commands.h"
#include "upgrade/download_texts.h"
#include "upgrade/firmware_image.h"
#include "upgrade/image_header.h"
#include "upgrade/upgrade.h"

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
    "reset by hand: \"written, reset by hand\"), 1 when the download failed, 2 for\n"
    "wrong arguments (a refused image, a port that does not exist or cannot be\n"
    "opened).\n"
    "\n"
    "--port given more than once, or as \"all\" (every USB serial adapter), writes\n"
    "several modules at once; --report FILE records each (quellport flash\n"
    "--port all --help tells more).\n";

struct Options {
    std::string port;
    std::string image;
    ResetMode reset = ResetMode::at;
    bool erase = false;
    int baud = default_download_rate;
    int console_baud = 115200;
    int sync_timeout_s = 30;
    bool events = false;  // the events on standard output, for the many-port run
    Language language = Language::en;
    bool no_image_check = false;
};

// Ctrl-C and termination act as the stop button.
void request_stop(int)
{
    entryupd.store(0);
}

// The run's own words on standard error, "quellport flash: …"; the last one
// is the run's verdict for the many-port run.
class Voice {
public:
    void say(const std::string& text)
    {
        std::fprintf(stderr, "quellport flash: %s\n", text.c_str());
        last_ = text;
    }
    // A failure of the download: said after "failed: ", the reason alone kept.
    void fail(const std::string& reason)
    {
        say("failed: " + reason);
        last_ = reason;
    }
    // Something another part of the program has already said.
    void remember(const std::string& text) { last_ = text; }
    const std::string& last() const { return last_; }

private:
    std::string last_;
};

// Only a rate the bootloader has a rate packet for: with any other the
// bootloader stays at 115200 while the port changes, and every block fails.
bool parse_download_rate(const char* text, int& rate)
{
    return parse_int(text, 1, 4000000, rate) && has_rate_packet(rate);
}

bool parse_reset(const char* text, ResetMode& mode)
{
    static const struct {
        const char* name;
        ResetMode mode;
    } modes[] = {{"at", ResetMode::at}, {"esp", ResetMode::esp}, {"rtthread", ResetMode::rtthread}, {"rts", ResetMode::lines}};
    for (const auto& m : modes) {
        if (std::strcmp(text, m.name) == 0) {
            mode = m.mode;
            return true;
        }
    }
    return false;
}

// 0 when parsed, 1 for --help, -1 (reason said) otherwise.
int parse(int argc, char** argv, Options& o, Voice& voice)
{
    optind = 1;
    opterr = 1;
    for (int c; (c = getopt_long(argc, argv, "", flash_options, nullptr)) != -1;) {
        bool ok = true;
        switch (c) {
        case opt_port: o.port = optarg; break;
        case opt_image: o.image = optarg; break;
        case opt_reset: ok = parse_reset(optarg, o.reset); break;
        case opt_erase: o.erase = true; break;
        case opt_baud: ok = parse_download_rate(optarg, o.baud); break;
        case opt_console: ok = parse_int(optarg, 1, 4000000, o.console_baud); break;
        case opt_sync: ok = parse_int(optarg, 1, 86400, o.sync_timeout_s); break;
        case opt_events: o.events = true; break;
        case opt_no_image_check: o.no_image_check = true; break;
        case opt_help: return 1;
        default:  // --report included: only the many-port run keeps a record
            voice.remember("unknown option or missing value");
            return -1;
        }
        if (!ok) {
            voice.say(std::string("bad value for --") + flash_options[c - 1].name + ": " + optarg);
            return -1;
        }
    }
    if (optind < argc) {
        voice.say(std::string("unexpected argument: ") + argv[optind]);
        return -1;
    }
    if (o.port.empty() || o.image.empty()) {
        voice.say("--port and --image are required (see --help)");
        return -1;
    }
    return 0;
}

// The MAC as the bootloader reported it, alone on standard output, for
// scripts that record which module they wrote.
void print_mac(const MacEvent& mac)
{
    std::printf("%s\n", mac_address_text(mac.address).c_str());
    std::fflush(stdout);
}

// What the run shows of the download. For a user: the status texts of the
// window on standard error, a line each, the progress as a bar redrawn in
// place when standard error is a terminal (else a line per tenth), message
// boxes as "error: " lines, the MAC alone on standard output. For the
// many-port run (events): every event as an event line on standard output,
// nothing else. Either way it keeps what was shown, for the reason of a
// failure.
class RunObserver : public DownloadObserver {
public:
    RunObserver(bool events, Language language)
        : events_(events), bar_(!events && isatty(STDERR_FILENO) == 1), language_(language)
    {
    }

    void on_event(const DownloadEvent& event) override
    {
        const ShownText shown = shown_text(event, language_);
        remember(shown);
        if (events_) {
            send(event);
            return;
        }
        if (const auto* mac = std::get_if<MacEvent>(&event)) print_mac(*mac);
        if (const auto* progress = std::get_if<ProgressEvent>(&event)) {
            show_progress(*progress, shown.text);
            return;
        }
        if (shown.where == ShownText::Where::status) line(shown.text);
        if (shown.where == ShownText::Where::box) line("error: " + shown.text);
    }

    // Why the download failed: the first message box, else the last status.
    // When that box is only the failed reopen of the port (after an
    // unplugged adapter), the status before it names the cause.
    std::string reason(const std::string& port) const
    {
        if (!box_.empty() && box_ == box_text(DownloadBox::port_open_failed) && !status_before_box_.empty())
            return status_before_box_ + " (" + box_ + ")";
        if (!box_.empty()) return box_;
        if (!last_.empty()) return last_;
        return port + " could not be opened for the download (in use, or no permission)";
    }

    // A refusal decided before the download: told to the many-port run as
    // the download tells its own; a user reads the run's words instead.
    void tell_refusal(const Outcome& o)
    {
        if (events_) send(o);
    }

    // The run's last word, for the many-port run.
    void send_verdict(int status, const std::string& reason)
    {
        if (events_) send_line(event_line(RunVerdict{status, reason}));
    }

private:
    std::string box_text(DownloadBox box) const { return shown_text(BoxEvent{box}, language_).text; }

    void remember(const ShownText& shown)
    {
        if (shown.where == ShownText::Where::status) last_ = shown.text;
        if (shown.where == ShownText::Where::box && box_.empty()) {
            box_ = shown.text;
            status_before_box_ = last_;
        }
    }
    void send(const DownloadEvent& event) { send_line(event_line(event)); }
    // A many-port run that has gone away takes no lines; the download goes on.
    static void send_line(std::string line)
    {
        line.push_back('\n');
        write_all(STDOUT_FILENO, line.data(), line.size());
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

    bool events_;
    bool bar_;
    Language language_;
    bool in_bar_ = false;
    int logged_tenth_ = -1;
    std::string box_;  // the first message box
    std::string status_before_box_;
    std::string last_;  // the last status text
};

void report_refused_image(const std::string& path, const FirmwareImage& image, Voice& voice)
{
    const char* what = image.check == ImageCheck::unreadable ? "cannot read" : "refused image";
    voice.say(std::string(what) + " " + path + ": " + image_refusal_reason(image));
}

// Why the bytes of an image that could be read are not sent, in plain words.
std::string refused_content_reason(const Outcome& o)
{
    if (o.failure == Failure::image_damaged) return std::string("damaged image: ") + image_damage_reason(o.damage);
    return "not a W600/W800 image (no image header at its start); --no-image-check sends it all the same";
}

// The stop signals for the time of the download, and the caller's back afterwards.
class StopSignals {
public:
    StopSignals()
    {
        struct sigaction stop {};
        stop.sa_handler = request_stop;
        sigaction(SIGINT, &stop, &old_int_);
        sigaction(SIGTERM, &stop, &old_term_);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGTERM, &old_term_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction old_int_ {}, old_term_ {};
};

DownloadSettings settings_of(const Options& o, int com)
{
    DownloadSettings s;
    s.running = &entryupd;
    s.port = com_name(com);
    s.console_rate = o.console_baud;
    s.download_rate = o.baud;
    s.reset = o.reset;
    s.erase_all = [erase = o.erase] { return erase; };
    // Without a stop button, the wait for the bootloader needs a bound.
    s.sync_bound = std::chrono::seconds(o.sync_timeout_s);
    s.unknown_image_allowed = o.no_image_check;
    return s;
}

// The terminal port set up again on the descriptor the download handed
// back, as the window's monitor does (the lines cleared for a line reset),
// then released; false when the port is gone.
bool resume_and_release(int handed, int com, const Options& o)
{
    int fd = resume_terminal_sequence(handed, com, o.reset == ResetMode::lines, o.console_baud);
    if (fd < 0) return false;
    release_port(fd);
    return true;
}

// The download on the open port fd: the exit status, the verdict said.
int download(const Options& o, int com, int fd, const FirmwareImage& firmware, RunObserver& observer, Voice& voice)
{
    entryupd.store(1);
    DownloadRun run;
    {
        StopSignals signals;
        run = download_firmware(settings_of(o, com), fd, o.image.c_str(), firmware, observer);
    }
    const bool resumed = resume_and_release(run.handed_back, com, o);
    if (!resumed) observer.on_event(BoxEvent{DownloadBox::port_open_failed});
    entryupd.store(0);
    if (run.outcome.written() && resumed) {
        if (run.outcome.ending == Ending::written_reset_by_hand) voice.say("written, reset by hand");
        return 0;
    }
    if (run.outcome.ending == Ending::stopped)
        voice.say("stopped");
    else if (run.outcome.ending == Ending::sync_timeout)
        voice.say("the bootloader did not prompt within " + std::to_string(run.outcome.waited_s) + " s");
    else
        voice.fail(observer.reason(o.port));
    return 1;
}

// The run after its arguments were parsed: the exit status, its reason said.
int flash_parsed(const Options& o, RunObserver& observer, Voice& voice)
{
    // Checked and read once, before the module is touched: the bytes sent
    // are the bytes checked.
    FirmwareImage firmware = load_firmware_image(o.image.c_str());
    if (firmware.check != ImageCheck::ok) {
        report_refused_image(o.image, firmware, voice);
        return 2;
    }
    if (auto refused = image_refusal(firmware, o.no_image_check)) {
        observer.tell_refusal(*refused);
        voice.say("refused image " + o.image + ": " + refused_content_reason(*refused));
        return 2;
    }
    DeviceFolder folder("quellport flash");
    int com = folder.com_of(o.port);
    if (com == 0) {
        voice.remember("cannot use the port " + o.port);
        return 2;
    }
    // The port is taken, locked, as the window's monitor holds it; the
    // download hands it on from there.
    int fd = open_terminal_sequence(com, o.reset == ResetMode::lines, o.console_baud);
    if (fd < 0) {
        voice.say(port_failure_text(o.port, com, errno, o.language));
        return exit_usage;
    }
    return download(o, com, fd, firmware, observer, voice);
}

}  // namespace

int flash_main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    std::optional<Language> given;
    std::string refusal;
    if (!take_language_option(args, given, refusal)) {
        std::fprintf(stderr, "quellport flash: %s\n", refusal.c_str());
        return exit_usage;
    }
    const Language language = headless_language(given);
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    if (flash_many_wanted(argc, argv)) return flash_many_main(argc, argv, language);
    Options o;
    o.language = language;
    Voice voice;
    int parsed = parse(argc, argv, o, voice);
    RunObserver observer(o.events, o.language);
    if (parsed == 1) {
        std::fputs(usage, stdout);
        return 0;
    }
    const int status = parsed < 0 ? 2 : flash_parsed(o, observer, voice);
    observer.send_verdict(status, status == 0 ? std::string() : voice.last());
    return status;
}
