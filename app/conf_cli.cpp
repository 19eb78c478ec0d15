#include "app/conf_cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/conf_many.h"
#include "app/conf_options.h"
#include "app/conf_run_line.h"
#include "app/port_arg.h"
#include "app/port_failure.h"
#include "atconf/at_chain.h"
#include "atconf/module_conf.h"
#include "atconf/module_errors.h"
#include "atconf/reply_fields.h"
#include "core/control_ids.h"
#include "core/headless_window.h"
#include "core/state.h"
#include "serial/line_settings.h"
#include "serial/terminal_link.h"
#include "serial/terminal_port.h"

namespace {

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
    "UTF-8) are printed as \\xNN, a backslash as \\\\.\n"
    "\n"
    "Several modules (--port more than once, --port all, or --report) are\n"
    "configured at once, each on its own; every output line begins with its\n"
    "port, a line per module tells its outcome, a table ends the run, and the\n"
    "report gets the line\n"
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
    "  --lang zh|en         the language of the texts\n"
    "  --help               this text\n"
    "\n"
    "After AT+Z the next command waits until the module answers again; what\n"
    "it prints meanwhile goes to standard error, as do the status texts.\n"
    "Exit status 0 on success, 1 when a command failed (it is named, with the\n"
    "module's error code and its meaning), 2 for wrong arguments and for a\n"
    "port that does not exist or cannot be opened.\n";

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
    std::chrono::milliseconds restart_wait{5000};
    bool events = false;  // the run's lines on standard output, for the many-port run
    Language language = Language::en;
};

// Only a rate the terminal port can set: with any other the port keeps
// its speed and every exchange times out.
bool parse_console_rate(const char* program, const char* text, int& rate)
{
    const std::vector<int> rates = line_rates();
    if (parse_int(text, 1, 4000000, rate) && std::find(rates.begin(), rates.end(), rate) != rates.end()) return true;
    std::string known;
    for (int r : rates) known += (known.empty() ? "" : ", ") + std::to_string(r);
    std::fprintf(stderr, "%s: bad value for --baud: %s (the terminal port sets %s)\n", program, text, known.c_str());
    return false;
}

// Whole seconds, up to ten minutes: a module boots in one or two.
bool parse_restart_wait(const char* program, const char* text, std::chrono::milliseconds& wait)
{
    int seconds = 0;
    if (parse_int(text, 1, 600, seconds)) {
        wait = std::chrono::seconds(seconds);
        return true;
    }
    std::fprintf(stderr, "%s: bad value for --restart-wait: %s (seconds, 1 to 600)\n", program, text);
    return false;
}

// 0 when parsed, 1 for --help, -1 (reason printed) otherwise. with_actions:
// the options of conf; without, the words are the commands of at.
int parse(const char* program, int argc, char** argv, Options& o, bool with_actions)
{
    optind = 1;
    opterr = 1;
    bool two_actions = false;
    auto set_action = [&](Action a) {
        two_actions = two_actions || o.action != Action::none;
        o.action = a;
    };
    for (int c; (c = getopt_long(argc, argv, "", with_actions ? conf_options : at_options, nullptr)) != -1;) {
        switch (c) {
        case opt_port:
            if (!o.port.empty()) {
                std::fprintf(stderr, "%s: one --port for the run of one port\n", program);
                return -1;
            }
            o.port = optarg;
            break;
        case opt_baud:
            if (!parse_console_rate(program, optarg, o.baud)) return -1;
            break;
        case opt_restart_wait:
            if (!parse_restart_wait(program, optarg, o.restart_wait)) return -1;
            break;
        case opt_events: o.events = true; break;
        case opt_help: return 1;
        case opt_read: set_action(Action::read); break;
        case opt_write: set_action(Action::write); break;
        case opt_reset: set_action(Action::factory_reset); break;
        case opt_report:
            std::fprintf(stderr, "%s: --report is for the many-port run\n", program);
            return -1;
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

std::string seconds_text(std::chrono::milliseconds wait)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count());
}

// Why the chain failed, beside its status text: the failing command and the
// tool's result, the module's own error code and its meaning, or the
// module that did not come back after a restart.
std::string failure_words(const ChainResult& r, Language language, std::chrono::milliseconds restart_wait)
{
    const bool english = language == Language::en;
    if (r.not_back)
        return english ? "the module did not answer \"AT\" within " + seconds_text(restart_wait) + " s of its restart"
                       : "模块重启后" + seconds_text(restart_wait) + "秒内没有回应AT指令";
    std::string words = std::string(r.command) + (english ? " failed (" : " 失败 (") + std::to_string(r.result) + ")";
    if (r.result != at_error_code) return words;
    words += english ? ": the module's error " : ": 模块错误码 ";
    words += r.detail;
    if (const ModuleError* e = module_error(r.detail)) words += ": " + std::string(e->meaning.in(language));
    return words;
}

// Where a run's words go: for a user, the output on standard output and
// the rest on standard error, "quellport conf: …"; for the many-port run
// (events), every piece as a line of its own kind on standard output.
class Voice {
public:
    Voice(const char* program, const Options& o) : program_(program), events_(o.events), language_(o.language) {}

    void output(std::string_view line)
    {
        if (events_)
            send(RunOutput{std::string(line)});
        else
            std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    }
    void status(const std::string& text)
    {
        if (events_)
            send(RunStatus{text});
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    }
    void mac(const std::string& address) { send(RunMac{address}); }
    // The run's last word: said, and for the many-port run its end line.
    int end(int status, const std::string& reason, const ChainResult* failed = nullptr)
    {
        if (!reason.empty() && !events_) std::fprintf(stderr, "%s: %s\n", program_, reason.c_str());
        if (events_) {
            RunEnd e{status, {}, 0, {}, reason};
            if (failed) {
                e.command = failed->command;
                e.result = failed->result;
                if (failed->result == at_error_code) e.module_error = failed->detail;
            }
            send(e);
        }
        std::fflush(stdout);
        return status;
    }
    Language language() const { return language_; }
    bool events() const { return events_; }

private:
    static void send(const RunLine& line) { std::printf("%s\n", run_line(line).c_str()); }

    const char* program_;
    bool events_;
    Language language_;
};

// The terminal port of one run, opened as the monitor thread opens it.
class Session {
public:
    Session(const char* program, const Options& o, Voice& voice)
        : window(o.language), options_(o), voice_(voice), folder_(program)
    {
        with.bounds.restart = o.restart_wait;
        with.link = &link_;
        // What the module prints besides its answers (its boot text).
        with.console = [](std::string_view bytes) {
            for (char c : bytes)
                if (c != '\r') std::fputc(c, stderr);
        };
    }
    ~Session() { link_.close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // exit_ok when the port is open, else the exit status (reason said).
    int open()
    {
        int com = folder_.com_of(options_.port);
        if (com == 0) return voice_.end(exit_usage, "cannot use the port " + options_.port);
        int fd = open_terminal_sequence(com, false, options_.baud);
        if (fd < 0) return voice_.end(exit_usage, port_failure_text(options_.port, com, errno, voice_.language()));
        link_.fd = fd;
        return exit_ok;
    }
    // The status text of a chain's end in the run's language.
    void show_status(const ChainResult& r)
    {
        if (r.outcome == ChainResult::Outcome::no_port) return;
        voice_.status(render(chain_status_text(r), voice_.language()));
    }
    // Shows the status text of a chain's end and gives its exit status,
    // exit_ok for done; a failing command is named.
    int status_of(const ChainResult& r)
    {
        show_status(r);
        switch (r.outcome) {
        case ChainResult::Outcome::done: return exit_ok;
        case ChainResult::Outcome::refused: return voice_.end(exit_usage, "", &r);
        case ChainResult::Outcome::no_port:
            return voice_.end(exit_module_failed, voice_.language() == Language::en ? "the port closed" : "串口已关闭！");
        case ChainResult::Outcome::failed:
        case ChainResult::Outcome::stopped: break;
        }
        return voice_.end(exit_module_failed, failure_words(r, voice_.language(), options_.restart_wait), &r);
    }
    // For the record of the many-port run: the module's MAC, when its
    // firmware tells it. A module that does not is still configured.
    void tell_mac()
    {
        if (!voice_.events()) return;
        AtSettings quiet = with;
        std::string address;
        run_at_chain(quiet, Text{}, [&address](AtChain& chain) {
            if (auto v = chain.query("AT+QMAC=?\r\n", mac_shape)) address = mac_text(*v);
        });
        if (!address.empty()) voice_.mac(address);
    }

    HeadlessWindow window;
    AtSettings with;

private:
    static bool mac_shape(std::string_view v)
    {
        return v.size() == 12 && std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    }
    static std::string mac_text(std::string_view hex12)
    {
        std::string text;
        for (std::size_t i = 0; i < 12; i += 2) {
            if (i) text += '-';
            for (char c : hex12.substr(i, 2)) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return text;
    }

    const Options& options_;
    Voice& voice_;
    DeviceFolder folder_;
    TerminalLink link_;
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

void print_fields(HeadlessWindow& window, Voice& voice)
{
    for (const FieldName& f : fields) {
        std::string value = f.kind == Kind::flag ? (window.check_state(f.id) == BST_CHECKED ? "1" : "0")
                                                 : escaped(window.text(f.id));
        voice.output(std::string(f.name) + "=" + value);
    }
}

// The values as the module sent them: the headless window holds any byte.
void take_reading(HeadlessWindow& window, const ModuleReading& reading)
{
    for (const PanelValue& v : reading) {
        if (v.is_check)
            window.set_check(v.id, v.ticked ? BST_CHECKED : 0);
        else if (v.words)
            window.set_text(v.id, *v.words);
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
void print_reply(std::string_view reply, Voice& voice)
{
    while (!reply.empty()) {
        std::size_t end = reply.find_first_of("\r\n");
        std::string_view line = reply.substr(0, end);
        if (!line.empty()) voice.output(line);
        if (end == std::string_view::npos) break;
        reply.remove_prefix(end + 1);
    }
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

// The words of conf checked: the changes of --write.
bool parse_changes(const char* program, const Options& o, std::vector<Assignment>& changes)
{
    for (const std::string& word : o.words) {
        Assignment a;
        if (!parse_assignment(program, word.c_str(), a)) return false;
        changes.push_back(std::move(a));
    }
    return true;
}

bool fit_commands(const char* program, const Options& o)
{
    return std::all_of(o.words.begin(), o.words.end(), [program](const std::string& c) { return fit_command(program, c); });
}

// The value read that the line could not show whole ends the run as a failure.
const char* cut_field_words(Language language)
{
    return language == Language::en ? "a value read is no text (shown with \\xNN)" : "读取的值不是文本 (以\\xNN显示)";
}

int conf_on_port(const char* program, const Options& o, const std::vector<Assignment>& changes)
{
    Voice voice(program, o);
    Session session(program, o, voice);
    if (int opened = session.open(); opened != exit_ok) return opened;
    session.tell_mac();
    if (o.action == Action::factory_reset) {
        const ChainResult r = factory_reset_module(session.with);
        if (int status = session.status_of(r); status != exit_ok) return status;
        return voice.end(exit_ok, "");
    }
    // Fields that a write does not name keep what the module holds.
    ModuleReading reading;
    ChainResult read = read_module_conf(session.with, reading);
    if (int status = session.status_of(read); status != exit_ok) return status;
    take_reading(session.window, reading);
    if (o.action == Action::read) {
        print_fields(session.window, voice);
        return read.field ? voice.end(exit_module_failed, cut_field_words(o.language)) : voice.end(exit_ok, "");
    }
    // A value cut short would be written back cut.
    if (read.field) return voice.end(exit_module_failed, cut_field_words(o.language));
    apply_changes(session.window, changes);
    const ChainResult written = write_module_conf(session.with, plan_module_write(session.window));
    if (int status = session.status_of(written); status != exit_ok) return status;
    return voice.end(exit_ok, "");
}

int at_on_port(const char* program, const Options& o)
{
    Voice voice(program, o);
    Session session(program, o, voice);
    if (int opened = session.open(); opened != exit_ok) return opened;
    session.tell_mac();
    ChainResult r = run_at_chain(session.with, Text{}, [&o, &voice](AtChain& chain) {
        for (const std::string& command : o.words) {
            std::string line = command + "\r\n";
            if (!chain.exchange(line.c_str())) return;
            print_reply(chain.reply(), voice);
        }
    });
    // Success has no status text of its own here: the replies are the output.
    if (r.outcome != ChainResult::Outcome::done) return session.status_of(r);
    return voice.end(exit_ok, "");
}

// Both commands: --lang taken first, then the many-port run or the run on
// one port.
int headless_main(int argc, char** argv, bool is_conf)
{
    const char* program = is_conf ? "quellport conf" : "quellport at";
    std::vector<char*> args(argv, argv + argc);
    std::optional<Language> given;
    std::string refusal;
    if (!take_language_option(args, given, refusal)) {
        std::fprintf(stderr, "%s: %s\n", program, refusal.c_str());
        return exit_usage;
    }
    const Language language = headless_language(given);
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    argv = args.data();
    if (conf_many_wanted(argc, argv, is_conf)) return conf_many_main(argc, argv, is_conf, language);
    Options o;
    o.language = language;
    int parsed = parse(program, argc, argv, o, is_conf);
    if (parsed == 1) {
        std::fputs(is_conf ? conf_usage : at_usage, stdout);
        return exit_ok;
    }
    if (parsed < 0) return exit_usage;
    if (!is_conf) return fit_commands(program, o) ? at_on_port(program, o) : exit_usage;
    std::vector<Assignment> changes;
    if (!parse_changes(program, o, changes)) return exit_usage;
    return conf_on_port(program, o, changes);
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

bool conf_arguments_sound(int argc, char** argv, bool is_conf)
{
    const char* program = is_conf ? "quellport conf" : "quellport at";
    Options o;
    if (parse(program, argc, argv, o, is_conf) != 0) return false;
    if (!is_conf) return fit_commands(program, o);
    std::vector<Assignment> changes;
    return parse_changes(program, o, changes);
}
