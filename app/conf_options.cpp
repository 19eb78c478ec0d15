#include "app/conf_options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "app/port_arg.h"
#include "atconf/module_conf.h"
#include "core/control_ids.h"
#include "serial/line_settings.h"

namespace {

enum ConfOption { opt_port = 1, opt_baud, opt_help, opt_restart_wait, opt_report, opt_read, opt_write, opt_reset, opt_verbose };

// conf: all; at: all but the actions.
const option conf_table[] = {
    {"port", required_argument, nullptr, opt_port},
    {"baud", required_argument, nullptr, opt_baud},
    {"help", no_argument, nullptr, opt_help},
    {"restart-wait", required_argument, nullptr, opt_restart_wait},
    {"report", required_argument, nullptr, opt_report},
    {"read", no_argument, nullptr, opt_read},
    {"write", no_argument, nullptr, opt_write},
    {"factory-reset", no_argument, nullptr, opt_reset},
    {"verbose", no_argument, nullptr, opt_verbose},
    {nullptr, 0, nullptr, 0},
};
const option at_table[] = {
    {"port", required_argument, nullptr, opt_port},
    {"baud", required_argument, nullptr, opt_baud},
    {"help", no_argument, nullptr, opt_help},
    {"restart-wait", required_argument, nullptr, opt_restart_wait},
    {"report", required_argument, nullptr, opt_report},
    {"verbose", no_argument, nullptr, opt_verbose},
    {nullptr, 0, nullptr, 0},
};

constexpr FieldName fields[] = {
    {"wifi_mode", idc::wifi_mode, FieldKind::digits},
    {"reconnect_mode", idc::reconnect_mode, FieldKind::digits},
    {"auto_udp", idc::auto_udp, FieldKind::flag},
    {"auto_server", idc::auto_server, FieldKind::flag},
    {"auto_address", idc::auto_address, FieldKind::text},
    {"auto_timeout", idc::auto_timeout, FieldKind::digits},
    {"auto_port", idc::auto_port, FieldKind::digits},
    {"link_state", idc::link_state, FieldKind::shown},
    {"channel_list", idc::channel_list, FieldKind::shown},
    {"sta_ssid", idc::sta_ssid, FieldKind::text},
    {"sta_password", idc::sta_password, FieldKind::text},
    {"bssid", idc::bssid, FieldKind::text},
    {"ap_ssid", idc::ap_ssid, FieldKind::text},
    {"ap_password", idc::ap_password, FieldKind::text},
    {"ap_encryption", idc::ap_encryption, FieldKind::digits},
    {"ap_channel", idc::ap_channel, FieldKind::digits},
};

const FieldName* field_named(std::string_view name)
{
    for (const FieldName& f : fields)
        if (name == f.name) return &f;
    return nullptr;
}

// Why value cannot go into field, empty when it can. A line end would end
// the command early and send the rest as a command of its own.
std::string unfit_value(const FieldName& field, std::string_view value)
{
    if (holds_line_break(value)) return "holds a line end";
    switch (field.kind) {
    case FieldKind::shown: return "is only read, not written";
    case FieldKind::flag: return value == "0" || value == "1" ? "" : "takes 0 or 1";
    case FieldKind::digits: return value.find_first_not_of("0123456789") == std::string_view::npos ? "" : "takes digits only";
    case FieldKind::text: return "";
    }
    return "";
}

bool parse_assignment(const char* program, const std::string& text, Assignment& out)
{
    std::string_view arg(text);
    std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos) {
        std::fprintf(stderr, "%s: not NAME=VALUE: %s\n", program, text.c_str());
        return false;
    }
    const FieldName* field = field_named(arg.substr(0, eq));
    if (!field) {
        std::fprintf(stderr, "%s: unknown field: %.*s (see --help)\n", program, static_cast<int>(eq), text.c_str());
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

// A command of at: one line that fits the exchange's buffers with its CR LF.
constexpr std::size_t max_at_command = 1021;

bool fit_command(const char* program, const std::string& command)
{
    if (command.empty() || command.find_first_of("\r\n") != std::string::npos || command.size() > max_at_command) {
        std::fprintf(stderr, "%s: not a one-line command of at most %zu bytes: %s\n", program, max_at_command,
                     command.c_str());
        return false;
    }
    return true;
}

// The words after the options: the commands of at, the action's of conf.
bool check_words(ConfOptions& o, bool two_actions)
{
    const char* program = o.program();
    if (!o.is_conf) {
        if (o.words.empty()) {
            std::fprintf(stderr, "%s: no command given (see --help)\n", program);
            return false;
        }
        return std::all_of(o.words.begin(), o.words.end(), [program](const std::string& c) { return fit_command(program, c); });
    }
    if (two_actions || o.action == ConfAction::none) {
        std::fprintf(stderr, "%s: give one of --read, --write, --factory-reset (see --help)\n", program);
        return false;
    }
    if (o.action == ConfAction::write ? o.words.empty() : !o.words.empty()) {
        std::fprintf(stderr, "%s: %s\n", program,
                     o.action == ConfAction::write ? "--write needs NAME=VALUE arguments" : "unexpected arguments");
        return false;
    }
    for (const std::string& word : o.words) {
        Assignment a;
        if (!parse_assignment(program, word, a)) return false;
        o.changes.push_back(std::move(a));
    }
    return true;
}

}  // namespace

std::span<const FieldName> conf_fields()
{
    return fields;
}

bool ConfOptions::many() const
{
    return ports.size() > 1 || (ports.size() == 1 && ports[0] == "all") || !report.empty();
}

std::string ConfOptions::action_words() const
{
    static constexpr const char* names[] = {"", "read", "write", "factory-reset"};
    std::string action = is_conf ? names[static_cast<int>(this->action)] : "";
    for (const std::string& w : words) action += (action.empty() ? "" : " ") + w;
    return action;
}

Parsed parse_conf_options(int argc, char** argv, ConfOptions& o)
{
    const char* program = o.program();
    optind = 0;
    opterr = 1;
    bool help = false, two_actions = false;
    auto set_action = [&](ConfAction a) {
        two_actions = two_actions || o.action != ConfAction::none;
        o.action = a;
    };
    for (int c; (c = getopt_long(argc, argv, "", o.is_conf ? conf_table : at_table, nullptr)) != -1;) {
        switch (c) {
        case opt_port: o.ports.emplace_back(optarg); break;
        case opt_report: o.report = optarg; break;
        case opt_baud:
            if (!parse_console_rate(program, optarg, o.baud)) return Parsed::refused;
            break;
        case opt_restart_wait:
            if (!parse_restart_wait(program, optarg, o.restart_wait)) return Parsed::refused;
            break;
        case opt_help: help = true; break;
        case opt_verbose: o.verbose = true; break;
        case opt_read: set_action(ConfAction::read); break;
        case opt_write: set_action(ConfAction::write); break;
        case opt_reset: set_action(ConfAction::factory_reset); break;
        default: return Parsed::refused;
        }
    }
    if (help) return Parsed::help;
    for (int i = optind; i < argc; ++i) o.words.emplace_back(argv[i]);
    if (o.ports.empty()) {
        std::fprintf(stderr, "%s: --port is required (see --help)\n", program);
        return Parsed::refused;
    }
    if (std::find(o.ports.begin(), o.ports.end(), "all") != o.ports.end() && o.ports.size() > 1) {
        std::fprintf(stderr, "%s: --port all names every adapter; give no other --port with it\n", program);
        return Parsed::refused;
    }
    return check_words(o, two_actions) ? Parsed::run : Parsed::refused;
}
