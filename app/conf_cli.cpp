#include "app/conf_cli.h"

#include <getopt.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/port_arg.h"
#include "atconf/at_chain.h"
#include "atconf/module_conf.h"
#include "atconf/reply_fields.h"
#include "core/control_ids.h"
#include "core/headless_window.h"
#include "core/state.h"
#include "serial/terminal_port.h"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_bad_arguments = 2;

constexpr char conf_usage[] =
    "Usage: quellport conf --port COMn|DEVICE (--read | --write NAME=VALUE... | --factory-reset)\n"
    "Reads or writes the WiFi configuration of a W600/W800 module through its AT\n"
    "firmware, as the \"读取配置\", \"提交配置\" and \"恢复出厂\" buttons do.\n"
    "\n"
    "  --port COMn|DEVICE   the serial port, by its COM name (COM1 = /dev/ttyS0,\n"
    "                       COM101 = /dev/ttyUSB0, COM201 = /dev/ttyACM0) or a device path\n"
    "  --read               print the fields as NAME=VALUE lines\n"
    "  --write NAME=VALUE…  read the fields, change the ones given, write them all\n"
    "                       back (the module saves them in its flash)\n"
    "  --factory-reset      restore the factory settings and restart the module\n"
    "  --baud N             the module's console rate (default 115200), one the\n"
    "                       terminal port can set\n"
    "  --help               this text\n"
    "\n"
    "Fields (docs/module-config.md): wifi_mode reconnect_mode auto_udp auto_server\n"
    "auto_address auto_timeout auto_port link_state channel_list sta_ssid\n"
    "sta_password bssid ap_ssid ap_password ap_encryption ap_channel;\n"
    "link_state and channel_list are only read.\n"
    "\n"
    "Bytes of a value that are no text (a zero byte, a control character, no\n"
    "UTF-8) are printed as \\xNN, a backslash as \\\\.\n"
    "\n"
    "The status texts go to standard error. Exit status 0 on success, 1 when\n"
    "an AT command failed (it is named) or a value read is no text, 2 for\n"
    "wrong arguments.\n";

constexpr char at_usage[] =
    "Usage: quellport at --port COMn|DEVICE [--baud N] COMMAND...\n"
    "Sends each AT command (CR LF is added) to the module and prints the lines\n"
    "of its reply; stops at the first command that does not get \"+OK\".\n"
    "\n"
    "  --port COMn|DEVICE   the serial port, by its COM name or a device path\n"
    "  --baud N             the module's console rate (default 115200), one the\n"
    "                       terminal port can set\n"
    "  --help               this text\n"
    "\n"
    "After AT+Z the next command waits until the module answers again; what\n"
    "it prints meanwhile goes to standard error, as do the status texts.\n"
    "Exit status 0 on success, 1 when a command failed (it is named), 2 for\n"
    "wrong arguments.\n";

// The status panel's fields by the names of the command line.
enum class Kind { text, digits, flag, shown };
struct FieldName {
    const char* name;
    int id;
    Kind kind;
};
constexpr FieldName fields[] = {
    {"wifi_mode", idc::wifi_mode, Kind::digits},
    {"reconnect_mode", idc::reconnect_mode, Kind::digits},
    {"auto_udp", idc::auto_udp, Kind::flag},
    {"auto_server", idc::auto_server, Kind::flag},
    {"auto_address", idc::auto_address, Kind::text},
    {"auto_timeout", idc::auto_timeout, Kind::digits},
    {"auto_port", idc::auto_port, Kind::digits},
    {"link_state", idc::link_state, Kind::shown},
    {"channel_list", idc::channel_list, Kind::shown},
    {"sta_ssid", idc::sta_ssid, Kind::text},
    {"sta_password", idc::sta_password, Kind::text},
    {"bssid", idc::bssid, Kind::text},
    {"ap_ssid", idc::ap_ssid, Kind::text},
    {"ap_password", idc::ap_password, Kind::text},
    {"ap_encryption", idc::ap_encryption, Kind::digits},
    {"ap_channel", idc::ap_channel, Kind::digits},
};

const FieldName* field_named(std::string_view name)
{
    for (const FieldName& f : fields)
        if (name == f.name) return &f;
    return nullptr;
}

struct Assignment {
    const FieldName* field;
    std::string value;
};

// Why value cannot go into field, empty when it can. A line end would end
// the command early and send the rest as a command of its own.
std::string unfit_value(const FieldName& field, std::string_view value)
{
    if (holds_line_break(value)) return "holds a line end";
    switch (field.kind) {
    case Kind::shown: return "is only read, not written";
    case Kind::flag: return value == "0" || value == "1" ? "" : "takes 0 or 1";
    case Kind::digits: return value.find_first_not_of("0123456789") == std::string_view::npos ? "" : "takes digits only";
    case Kind::text: return "";
    }
    return "";
}

bool parse_assignment(const char* program, const char* text, Assignment& out)
{
    std::string_view arg(text);
    std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos) {
        std::fprintf(stderr, "%s: not NAME=VALUE: %s\n", program, text);
        return false;
    }
    const FieldName* field = field_named(arg.substr(0, eq));
    if (!field) {
        std::fprintf(stderr, "%s: unknown field: %.*s (see --help)\n", program, static_cast<int>(eq), text);
        return false;
    }
    std::string_view value = arg.substr(eq + 1);
    std::string why = unfit_value(*field, value);
    if (!why.empty()) {
        std::fprintf(stderr, "%s: %s %s\n", program, field->name, why.c_str());
        return false;
    }
    out = {field, std::string(value)};
    return true;
}

enum class Action { none, read, write, factory_reset };

struct Options {
    std::string port;
    int baud = 115200;
    Action action = Action::none;
    std::vector<std::string> words;  // the assignments of --write, the commands of at
};

// Only a rate the terminal port can set: with any other the port keeps
// its speed and every exchange times out.
bool parse_console_rate(const char* program, const char* text, int& rate)
{
    const std::vector<int> rates = terminal_port_rates();
    if (parse_int(text, 1, 4000000, rate) && std::find(rates.begin(), rates.end(), rate) != rates.end()) return true;
    std::string known;
    for (int r : rates) known += (known.empty() ? "" : ", ") + std::to_string(r);
    std::fprintf(stderr, "%s: bad value for --baud: %s (the terminal port sets %s)\n", program, text, known.c_str());
    return false;
}

// 0 when parsed, 1 for --help, -1 (reason printed) otherwise. with_actions:
// the options of conf; without, the words are the commands of at.
int parse(const char* program, int argc, char** argv, Options& o, bool with_actions)
{
    enum { opt_port = 1, opt_baud, opt_help, opt_read, opt_write, opt_reset };
    static const option conf_options[] = {
        {"port", required_argument, nullptr, opt_port}, {"baud", required_argument, nullptr, opt_baud},
        {"help", no_argument, nullptr, opt_help},       {"read", no_argument, nullptr, opt_read},
        {"write", no_argument, nullptr, opt_write},     {"factory-reset", no_argument, nullptr, opt_reset},
        {nullptr, 0, nullptr, 0},
    };
    static const option at_options[] = {
        {"port", required_argument, nullptr, opt_port},
        {"baud", required_argument, nullptr, opt_baud},
        {"help", no_argument, nullptr, opt_help},
        {nullptr, 0, nullptr, 0},
    };
    optind = 1;
    opterr = 1;
    bool two_actions = false;
    auto set_action = [&](Action a) {
        two_actions = two_actions || o.action != Action::none;
        o.action = a;
    };
    for (int c; (c = getopt_long(argc, argv, "", with_actions ? conf_options : at_options, nullptr)) != -1;) {
        switch (c) {
        case opt_port: o.port = optarg; break;
        case opt_baud:
            if (!parse_console_rate(program, optarg, o.baud)) return -1;
            break;
        case opt_help: return 1;
        case opt_read: set_action(Action::read); break;
        case opt_write: set_action(Action::write); break;
        case opt_reset: set_action(Action::factory_reset); break;
        default: return -1;
        }
    }
    for (int i = optind; i < argc; ++i) o.words.emplace_back(argv[i]);
    if (o.port.empty()) {
        std::fprintf(stderr, "%s: --port is required (see --help)\n", program);
        return -1;
    }
    if (!with_actions) {
        if (!o.words.empty()) return 0;
        std::fprintf(stderr, "%s: no command given (see --help)\n", program);
        return -1;
    }
    if (two_actions || o.action == Action::none) {
        std::fprintf(stderr, "%s: give one of --read, --write, --factory-reset (see --help)\n", program);
        return -1;
    }
    if (o.action == Action::write ? o.words.empty() : !o.words.empty()) {
        std::fprintf(stderr, "%s: %s\n", program,
                     o.action == Action::write ? "--write needs NAME=VALUE arguments" : "unexpected arguments");
        return -1;
    }
    return 0;
}

// The terminal port of one run, opened as the monitor thread opens it, and
// the headless window whose status texts go to standard error.
class Session {
public:
    explicit Session(const char* program) : program_(program), folder_(program)
    {
        window.on_set_text = [](int id, const std::string& text) {
            if (id == idc::status) std::fprintf(stderr, "%s\n", text.c_str());
        };
        // What the module prints besides its answers (its boot text).
        with.console = [](std::string_view bytes) {
            for (char c : bytes)
                if (c != '\r') std::fputc(c, stderr);
        };
    }
    ~Session()
    {
        close_comfd();
        window.on_set_text = nullptr;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // exit_ok when the port is open, else the exit status (reason printed).
    int open(const Options& o)
    {
        int com = folder_.com_of(o.port);
        if (com == 0) return exit_bad_arguments;
        com_bdrate = o.baud;
        int fd = open_terminal_sequence(com, false);
        if (fd < 0) {
            std::fprintf(stderr, "%s: cannot open %s: %s\n", program_, o.port.c_str(), std::strerror(errno));
            return exit_failed;
        }
        comfd = fd;
        return exit_ok;
    }
    // Shows the status text of a chain's end and gives its exit status; a
    // failing command is named.
    int status_of(const ChainResult& r)
    {
        show_chain_status(window, r);
        switch (r.outcome) {
        case ChainResult::Outcome::done: return exit_ok;
        case ChainResult::Outcome::refused: return exit_bad_arguments;
        case ChainResult::Outcome::no_port:
            std::fprintf(stderr, "%s: the port closed\n", program_);
            return exit_failed;
        case ChainResult::Outcome::failed:
        case ChainResult::Outcome::stopped: break;
        }
        std::fprintf(stderr, "%s: %s failed (%d)\n", program_, r.command, r.result);
        return exit_failed;
    }

    HeadlessWindow window;
    AtSettings with;

private:
    const char* program_;
    DeviceFolder folder_;
};

// The value with every byte that is no text as \xNN and a backslash as \\,
// so that the line shows it whole.
std::string escaped(std::string_view value)
{
    std::string out;
    while (!value.empty()) {
        std::size_t n = shown_char_length(value);
        if (n == 1 && value.front() == '\\') {
            out += "\\\\";
        } else if (n > 0) {
            out.append(value.substr(0, n));
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(value.front()));
            out += hex;
            n = 1;
        }
        value.remove_prefix(n);
    }
    return out;
}

void print_fields(HeadlessWindow& window)
{
    for (const FieldName& f : fields) {
        std::string value = f.kind == Kind::flag ? (window.check_state(f.id) == BST_CHECKED ? "1" : "0")
                                                 : escaped(window.text(f.id));
        std::printf("%s=%s\n", f.name, value.c_str());
    }
    std::fflush(stdout);
}

// The values as the module sent them: the headless window holds any byte.
void take_reading(HeadlessWindow& window, const ModuleReading& reading)
{
    for (const PanelValue& v : reading) {
        if (v.is_check)
            window.set_check(v.id, v.ticked ? BST_CHECKED : 0);
        else
            window.set_text(v.id, v.text);
    }
}

void apply_changes(HeadlessWindow& window, const std::vector<Assignment>& changes)
{
    for (const Assignment& a : changes) {
        if (a.field->kind == Kind::flag)
            window.set_check(a.field->id, a.value == "1" ? BST_CHECKED : 0);
        else
            window.set_text(a.field->id, a.value);
    }
}

// The reply's lines, without the empty ones that end the module's answers.
void print_reply(std::string_view reply)
{
    while (!reply.empty()) {
        std::size_t end = reply.find_first_of("\r\n");
        std::string_view line = reply.substr(0, end);
        if (!line.empty()) std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
        if (end == std::string_view::npos) break;
        reply.remove_prefix(end + 1);
    }
    std::fflush(stdout);
}

// A command of at: one line that fits the exchange's buffers with its CR LF.
constexpr std::size_t max_at_command = 1021;

bool fit_command(const char* program, const std::string& command)
{
    if (command.empty() || command.find_first_of("\r\n") != std::string::npos ||
        command.size() > max_at_command) {
        std::fprintf(stderr, "%s: not a one-line command of at most %zu bytes: %s\n", program, max_at_command,
                     command.c_str());
        return false;
    }
    return true;
}
}  // namespace

int conf_main(int argc, char** argv)
{
    const char* program = "quellport conf";
    Options o;
    int parsed = parse(program, argc, argv, o, true);
    if (parsed == 1) {
        std::fputs(conf_usage, stdout);
        return exit_ok;
    }
    if (parsed < 0) return exit_bad_arguments;
    std::vector<Assignment> changes;
    for (const std::string& word : o.words) {
        Assignment a;
        if (!parse_assignment(program, word.c_str(), a)) return exit_bad_arguments;
        changes.push_back(std::move(a));
    }
    Session session(program);
    if (int opened = session.open(o); opened != exit_ok) return opened;
    if (o.action == Action::factory_reset) return session.status_of(factory_reset_module(session.with));
    // Fields that a write does not name keep what the module holds.
    ModuleReading reading;
    ChainResult read = read_module_conf(session.with, reading);
    if (int status = session.status_of(read); status != exit_ok) return status;
    take_reading(session.window, reading);
    if (o.action == Action::read) {
        print_fields(session.window);
        return read.field ? exit_failed : exit_ok;
    }
    // A value cut short would be written back cut.
    if (read.field) return exit_failed;
    apply_changes(session.window, changes);
    return session.status_of(write_module_conf(session.with, plan_module_write(session.window)));
}

int at_main(int argc, char** argv)
{
    const char* program = "quellport at";
    Options o;
    int parsed = parse(program, argc, argv, o, false);
    if (parsed == 1) {
        std::fputs(at_usage, stdout);
        return exit_ok;
    }
    if (parsed < 0) return exit_bad_arguments;
    for (const std::string& command : o.words)
        if (!fit_command(program, command)) return exit_bad_arguments;
    Session session(program);
    if (int opened = session.open(o); opened != exit_ok) return opened;
    ChainResult r = run_at_chain(session.with, "", [&o](AtChain& chain) {
        for (const std::string& command : o.words) {
            std::string line = command + "\r\n";
            if (!chain.exchange(line.c_str())) return;
            print_reply(chain.reply());
        }
    });
    // Success has no status text of its own here: the replies are the output.
    return r.outcome == ChainResult::Outcome::done ? exit_ok : session.status_of(r);
}
