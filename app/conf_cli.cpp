#include "app/conf_cli.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/conf_many.h"
#include "app/conf_options.h"
#include "app/conf_session.h"
#include "app/port_arg.h"
#include "app/port_failure.h"
#include "app/session_group.h"
#include "app/stop_signals.h"
#include "app/terminal_safe.h"

namespace {

using namespace std::chrono_literals;

constexpr char conf_usage[] =
    "Usage: quellport conf --port COMn|DEVICE (--read | --write NAME=VALUE... | --factory-reset)\n"
    "Reads or writes the WiFi configuration of a W600/W800 module through its AT\n"
    "firmware, as the \"读取配置\", \"提交配置\" and \"恢复出厂\" buttons do.\n"
    "\n"
    "  --port COMn|DEVICE   the serial port, by its COM name (COM1 = /dev/ttyS0,\n"
    "                       COM101 = /dev/ttyUSB0, COM201 = /dev/ttyACM0) or a device path;\n"
    "                       again for every module, or \"all\" for every USB serial adapter\n"
    "  --read               print the fields as NAME=VALUE lines\n"
    "  --write NAME=VALUE…  read the fields, change the ones given, write them all\n"
    "                       back (the module saves them in its flash)\n"
    "  --factory-reset      restore the factory settings and restart the module;\n"
    "                       returns once the module answers again\n"
    "  --baud N             the module's console rate (default 115200), one the\n"
    "                       terminal port can set\n"
    "  --restart-wait S     how long a restarting module may take to answer \"AT\"\n"
    "                       again (default 5 seconds)\n"
    "  --report FILE        append a CSV line per module to FILE (see below)\n"
    "  --verbose            show also what the module prints besides its answers\n"
    "                       (its boot text, its own lines), on standard error\n"
    "  --lang zh|en         the language of the texts (default: [UI] lang of\n"
    "                       quellport.conf, else the locale: zh… Chinese, else English)\n"
    "  --help               this text\n"
    "\n"
    "Fields (docs/module-config.md): wifi_mode reconnect_mode auto_udp auto_server\n"
    "auto_address auto_timeout auto_port link_state channel_list sta_ssid\n"
    "sta_password bssid ap_ssid ap_password ap_encryption ap_channel;\n"
    "link_state and channel_list are only read.\n"
    "\n"
    "Bytes of a value that are no text (a zero byte, a control character, no\n"
    "UTF-8) are printed as \\xNN, a backslash as \\\\. The module's other bytes\n"
    "are shown the same way, so that none reaches the terminal as a control\n"
    "character; each line of its own output begins with \"< \".\n"
    "\n"
    "Several modules (--port more than once, --port all, or --report) are\n"
    "configured at once, each on its own; every output line begins with its\n"
    "port (\"COM102: < …\" for a line of the module's own), a line per module\n"
    "tells its outcome (\"COM102: ok (0.4 s)\", \"COM102: failed: …\"), a table\n"
    "ends the run, and the report gets the line\n"
    "time,port,device,mac,action,outcome,command,result,module_error,seconds.\n"
    "\n"
    "The status texts go to standard error. Exit status 0 on success, 1 when\n"
    "an AT command failed (it is named, with the module's error code and its\n"
    "meaning) or a value read is no text, 2 for wrong arguments and for a port\n"
    "that does not exist or cannot be opened.\n";

constexpr char at_usage[] =
    "Usage: quellport at --port COMn|DEVICE [--baud N] COMMAND...\n"
    "Sends each AT command (CR LF is added) to the module and prints the lines\n"
    "of its reply; stops at the first command that does not get \"+OK\".\n"
    "\n"
    "  --port COMn|DEVICE   the serial port, by its COM name or a device path;\n"
    "                       again for every module, or \"all\" for every USB serial adapter\n"
    "  --baud N             the module's console rate (default 115200), one the\n"
    "                       terminal port can set\n"
    "  --restart-wait S     how long the module may take to answer \"AT\" again\n"
    "                       after AT+Z (default 5 seconds)\n"
    "  --report FILE        append a CSV line per module to FILE (as quellport conf)\n"
    "  --verbose            show also what the module prints besides its answers,\n"
    "                       on standard error\n"
    "  --lang zh|en         the language of the texts\n"
    "  --help               this text\n"
    "\n"
    "After AT+Z the next command waits until the module answers again; what\n"
    "it prints meanwhile is shown with --verbose, on standard error, as are\n"
    "the status texts. The module's control characters and the bytes of no\n"
    "UTF-8 are shown as \\xNN; on several modules each line of a reply or of\n"
    "the module's own output is shown as \"COM102: < …\".\n"
    "Exit status 0 on success, 1 when a command failed (it is named, with the\n"
    "module's error code and its meaning), 2 for wrong arguments and for a\n"
    "port that does not exist or cannot be opened.\n";

// A chain told to stop ends at its next wait, within milliseconds; the
// run ends without waiting longer for one that does not.
constexpr auto stop_bound = 10s;
// How often the wait for the session looks for a stop signal.
constexpr auto pass_interval = 50ms;
// The longest line of a module's own output; the rest of a longer one is cut.
constexpr std::size_t max_console_line = 4096;

// The run on one port speaks for itself: the output on standard output,
// the status texts and, with --verbose, the module's other output on
// standard error, every byte of the module's made safe for the terminal.
class PlainVoice : public ConfVoice {
public:
    void output(std::string_view line) override { print_line(stdout, line); }
    void answer(std::string_view line) override { print_line(stdout, terminal_safe(line)); }
    void status(const std::string& text) override { print_line(stderr, terminal_safe(text)); }
    void console(std::string_view bytes) override
    {
        for (const std::string& line : lines_.feed(bytes)) print_line(stderr, module_line(line));
    }
    // Once the session has ended: the module's last line, if it did not end it.
    void finish()
    {
        if (auto line = lines_.rest()) print_line(stderr, module_line(*line));
    }

private:
    static void print_line(std::FILE* out, std::string_view line)
    {
        std::fprintf(out, "%.*s\n", static_cast<int>(line.size()), line.data());
    }

    ModuleLines lines_{max_console_line};
};

// The session on the one port, the stop signals passed on to it.
int run_on_one_port(const ConfOptions& o)
{
    const char* program = o.program();
    // Before the device folder, which leaves the signals alone that the run
    // takes itself.
    StopSignals signals;
    DeviceFolder folder(program);
    const int com = folder.com_of(o.ports.front());
    if (com == 0) return exit_usage;
    SessionGroup group(1);
    PlainVoice voice;
    ConfResult result;
    const ConfModuleRun run{o, com, terminal_safe(o.ports.front()), group.running()};
    std::string error;
    if (!group.start(0, [&] { result = configure_module(run, voice); }, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return exit_module_failed;
    }
    if (!group.run_to_end(pass_interval, stop_bound, [](std::size_t) {}, [] {})) {
        std::fprintf(stderr, "%s: stopped; the module did not let go within %lld s\n", program,
                     static_cast<long long>(stop_bound.count()));
        folder.remove();
        end_process_now(exit_module_failed);
    }
    voice.finish();
    if (!result.reason.empty()) std::fprintf(stderr, "%s: %s\n", program, terminal_safe(result.reason).c_str());
    std::fflush(stdout);
    return result.status;
}

// Both commands: --lang taken first, then the options, then the run on
// one port or on many.
int headless_main(int argc, char** argv, bool is_conf)
{
    ConfOptions o;
    o.is_conf = is_conf;
    std::vector<char*> args(argv, argv + argc);
    std::optional<Language> given;
    std::string refusal;
    if (!take_language_option(args, given, refusal)) {
        std::fprintf(stderr, "%s: %s\n", o.program(), refusal.c_str());
        return exit_usage;
    }
    o.language = headless_language(given);
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    const Parsed parsed = parse_conf_options(argc, args.data(), o);
    if (parsed == Parsed::refused) return exit_usage;
    if (parsed == Parsed::help && o.many()) {
        std::printf("%s on several modules: see %s --help\n", o.program(), o.program());
        return exit_ok;
    }
    if (parsed == Parsed::help) {
        std::fputs(is_conf ? conf_usage : at_usage, stdout);
        return exit_ok;
    }
    return o.many() ? conf_many(o) : run_on_one_port(o);
}

}  // namespace

int conf_main(int argc, char** argv)
{
    return headless_main(argc, argv, true);
}

int at_main(int argc, char** argv)
{
    return headless_main(argc, argv, false);
}
