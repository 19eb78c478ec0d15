/*
 * Runs conf or at on several modules at once, by starting this same program once per port.
 * conf_many_wanted decides whether that is called for; conf_many_main checks the arguments, finds
 * the modules, opens the report and hands over to Run. The children's lines come back through
 * take_for, which feeds the view and RunState, and a finished child goes to judge, then end, then
 * record. The port's index i ties together modules_, states_, started_ and the children. Module
 * output is held back and printed by port at the end.
 */
#include "app/conf_many.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/conf_cli.h"
#include "app/conf_options.h"
#include "app/conf_run_line.h"
#include "app/child_group.h"
#include "app/flash_ports.h"
#include "app/flash_report.h"
#include "app/flash_view.h"
#include "app/port_failure.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Linux's link to the running executable, so the children run the same program however it was
// called and wherever it lies.
constexpr char self_program[] = "/proc/self/exe";
// The column order is repeated by hand in record, so the two must be changed together.
constexpr char conf_report_header[] = "time,port,device,mac,action,outcome,command,result,module_error,seconds\n";
// A run told to stop ends at its next wait (the port's close); one that
// takes longer is killed.
constexpr auto stop_bound = 10s;
// How often the view is redrawn and the stop request looked at.
constexpr auto poll_interval = 100ms;

struct ManyOptions {
    bool is_conf = true;
    Language language = Language::en;
    std::vector<std::string> ports;
    std::string report;
    std::vector<std::string> passed;  // every other option and word, for each port's run
    std::string action;               // what the record says was done
    bool help = false;
};

const char* program_of(bool is_conf)
{
    return is_conf ? "quellport conf" : "quellport at";
}

// The record's name of what each module is asked: the action of conf with
// its fields, or the commands of at.
std::string action_of(const ManyOptions& o, const std::vector<std::string>& words, const char* conf_action)
{
    // For "--write auto_udp=1 ap_channel=6" this gives "write auto_udp=1 ap_channel=6". At starts
    // from an empty string, so its first command gets no space in front.
    std::string action = o.is_conf ? conf_action : "";
    for (const std::string& w : words) action += (action.empty() ? "" : " ") + w;
    return action;
}

// False, with the reason printed, for arguments that cannot be run; the
// options of each port's run are checked as that run checks them.
bool parse(int argc, char** argv, ManyOptions& o)
{
    const char* program = program_of(o.is_conf);
    const char* conf_action = "";
    // With glibc, 0 rather than 1 makes getopt set itself up afresh, which is needed since
    // conf_many_wanted has scanned these arguments already.
    optind = 0;
    opterr = 1;
    for (int c; (c = getopt_long(argc, argv, "", o.is_conf ? conf_options : at_options, nullptr)) != -1;) {
        switch (c) {
        case opt_port: o.ports.emplace_back(optarg); break;
        case opt_report: o.report = optarg; break;
        case opt_help: o.help = true; break;
        case opt_events: std::fprintf(stderr, "%s: --events is for the run of one port\n", program); return false;
        case opt_baud:
        case opt_restart_wait:
        case opt_read:
        case opt_write:
        case opt_reset: {
            // Relies on the option values counting from 1 in the order of conf_options, for at as
            // well; reordering that table or its values breaks the names passed on.
            const option& opt = conf_options[c - 1];
            if (c == opt_read || c == opt_write || c == opt_reset) conf_action = opt.name;
            o.passed.push_back(std::string("--") + opt.name);
            // The value goes along as a word of its own, so "--baud=9600" is passed on as "--baud"
            // and "9600".
            if (optarg) o.passed.emplace_back(optarg);
            break;
        }
        default: return false;
        }
    }
    // Help needs neither a port nor sound arguments, so the checks below are left out.
    if (o.help) return true;
    std::vector<std::string> words(argv + optind, argv + argc);
    o.action = action_of(o, words, conf_action);
    // The words after "--", so that none is taken for an option.
    o.passed.emplace_back("--");
    o.passed.insert(o.passed.end(), words.begin(), words.end());
    if (o.ports.empty()) {
        std::fprintf(stderr, "%s: --port is required (see --help)\n", program);
        return false;
    }
    // "all" given twice is refused as well, since any second port beside it is.
    if (std::find(o.ports.begin(), o.ports.end(), "all") != o.ports.end() && o.ports.size() > 1) {
        std::fprintf(stderr, "%s: --port all names every adapter; give no other --port with it\n", program);
        return false;
    }
    // As one port's run would take them, with a port that is not opened.
    std::vector<std::string> one = {o.is_conf ? "conf" : "at", "--port", "COM1"};
    one.insert(one.end(), o.passed.begin(), o.passed.end());
    std::vector<char*> args;
    // The pointers lead into the strings of one, which must not be changed until the check is
    // done.
    for (std::string& a : one) args.push_back(a.data());
    args.push_back(nullptr);
    return conf_arguments_sound(static_cast<int>(one.size()), args.data(), o.is_conf);
}

// What a port's run has told about its module.
struct RunState {
    // Kept until the end of the run, so that lines of different modules do not mix on standard
    // output.
    std::vector<std::string> output;
    std::optional<RunEnd> end;
    int faults = 0;  // lines that were no run lines: refused, never trusted
};

class Run {
public:
    // modules_ must stay declared before view_ and children_, because members are set up in that
    // order and both take its size. The callback holds this, so a Run must not be copied or moved.
    Run(const ManyOptions& o, std::vector<FlashModule> modules, ReportFile& report)
        : options_(o), modules_(std::move(modules)), report_(report), view_(FlashView::for_stream(stderr, modules_.size())),
          children_(modules_.size(), [this](std::size_t i) { return take_for(i); })
    {
        states_.resize(modules_.size());
        started_.resize(modules_.size());
        for (FlashModule& m : modules_) m.activity = o.is_conf ? "conf" : "at";
    }

    int run()
    {
        view_.begin(modules_);
        // The children are started one after another and then run side by side; their output is
        // first read once run_to_end begins.
        for (std::size_t i = 0; i < modules_.size(); ++i) start(i);
        children_.run_to_end(
            poll_interval, stop_bound, [this](std::size_t i, const FlashChild& child) { judge(i, child); },
            [this] { view_.refresh(modules_); });
        // The loop ends with the last child, so the view gets one more refresh, this time with its
        // second argument set, before the summary.
        view_.refresh(modules_, true);
        if (!report_error_.empty()) std::fprintf(stderr, "%s: %s\n", program_of(options_.is_conf), report_error_.c_str());
        print_output();
        print_summary(stdout, modules_, options_.is_conf ? "configured" : "done");
        return exit_status();
    }

private:
    FlashChild::Take take_for(std::size_t i)
    {
        return [this, i](ChildStream stream, std::string_view line) {
            FlashModule& m = modules_[i];
            // Plain text rather than run lines: it goes to the view as it is and is not parsed.
            if (stream == ChildStream::words) {
                view_.event(m, line);
                return;
            }
            std::optional<RunLine> parsed = parse_run_line(line);
            if (!parsed) {
                ++states_[i].faults;
                return;
            }
            // A run line holds one kind at a time, so at most one of these four matches.
            if (const auto* mac = std::get_if<RunMac>(&*parsed)) m.status.mac = mac->address;
            if (const auto* out = std::get_if<RunOutput>(&*parsed)) states_[i].output.push_back(out->text);
            if (const auto* status = std::get_if<RunStatus>(&*parsed)) view_.event(m, status->text);
            if (const auto* end = std::get_if<RunEnd>(&*parsed)) states_[i].end = *end;
        };
    }

    void start(std::size_t i)
    {
        // Set before anything can fail, since end works out the module's seconds from it.
        started_[i] = Clock::now();
        // A stop during the starting phase keeps the remaining children from being started; their
        // slots stay empty and run_to_end passes over them.
        if (StopSignals::asked()) {
            all_refused_ = false;
            end(i, ModuleOutcome::stopped, "stopped before it started");
            return;
        }
        std::vector<std::string> args = {"quellport", options_.is_conf ? "conf" : "at",
                                         "--events",  "--lang",
                                         std::string(language_name(options_.language)),
                                         "--port",    modules_[i].port};
        // The words come last, behind their "--".
        args.insert(args.end(), options_.passed.begin(), options_.passed.end());
        if (children_.start(i, self_program, args)) return;
        all_refused_ = false;
        // Settled right here, because a child that never ran is not reported by run_to_end.
        end(i, ModuleOutcome::failed, children_.error(i));
    }

    // Done only when the run said so and ended so.
    void judge(std::size_t i, const FlashChild& child)
    {
        if (child.exit_status() != exit_usage) all_refused_ = false;
        const std::optional<RunEnd>& told = states_[i].end;
        // Both must agree: a child that announced success but then died, or left with 0 without an
        // end line, is not counted as done. A success also stands when a stop was asked for
        // meanwhile.
        if (told && told->status == exit_ok && child.exit_status() == exit_ok)
            end(i, ModuleOutcome::ok, "");
        else if (children_.stopping())
            end(i, ModuleOutcome::stopped, "interrupted");
        else
            end(i, ModuleOutcome::failed, reason_of(told, child, states_[i].faults));
    }

    static std::string reason_of(const std::optional<RunEnd>& told, const FlashChild& child, int faults)
    {
        // The child's own reason comes first, then the signal, then the exit status. Without an
        // end line, signal 9 and two bad lines give "ended by signal 9 (2 malformed lines
        // ignored)".
        std::string reason = told ? told->reason : "";
        if (reason.empty() && child.end_signal() != 0)
            reason = "ended by signal " + std::to_string(child.end_signal());
        else if (reason.empty())
            reason = "exit status " + std::to_string(child.exit_status());
        if (faults > 0) reason += " (" + std::to_string(faults) + " malformed lines ignored)";
        return reason;
    }

    // Closes a module's account, once per module: from start when no child came up, otherwise from
    // judge. The report line is written at once, so the report follows the order of finishing, not
    // that of the ports.
    void end(std::size_t i, ModuleOutcome outcome, const std::string& reason)
    {
        FlashModule& m = modules_[i];
        m.outcome = outcome;
        m.reason = reason;
        m.seconds = std::chrono::duration<double>(Clock::now() - started_[i]).count();
        view_.finished(m);
        record(i);
    }

    // Language-neutral: the outcome's word, the failing command and the
    // numbers, never a text of the run's language.
    void record(std::size_t i)
    {
        if (!report_.is_open()) return;
        const FlashModule& m = modules_[i];
        const std::optional<RunEnd>& told = states_[i].end;
        // Command, result and module error are filled in together or left empty together; a result
        // of 0 without a command would look like a real one.
        const bool named = told && !told->command.empty();
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", m.seconds);
        std::string line;
        for (const std::string& field :
             {report_time_now(), m.port, m.device, m.status.mac, options_.action, std::string(outcome_name(m.outcome)),
              named ? told->command : std::string(), named ? std::to_string(told->result) : std::string(),
              named ? told->module_error : std::string()})
            line += csv_field(field) + ",";
        line += std::string(seconds) + "\n";
        std::string error;
        // Keeps the first error only and lets the other modules go on; run prints it at the end
        // and exit_status no longer gives success.
        if (!report_.append(line, error) && report_error_.empty()) report_error_ = error;
    }

    // What each module's run printed, behind its port, in the order of the ports.
    void print_output() const
    {
        for (std::size_t i = 0; i < modules_.size(); ++i)
            for (const std::string& line : states_[i].output) std::printf("%s: %s\n", modules_[i].port.c_str(), line.c_str());
        std::fflush(stdout);
    }

    int exit_status() const
    {
        const bool all_ok = std::all_of(modules_.begin(), modules_.end(), [](const FlashModule& m) { return m.outcome == ModuleOutcome::ok; });
        if (all_ok && report_error_.empty()) return exit_ok;
        // Every run refused: its port did not open, or its arguments were wrong for all alike.
        if (all_refused_ && !children_.stopping()) return exit_usage;
        return exit_module_failed;
    }

    const ManyOptions& options_;
    std::vector<FlashModule> modules_;
    ReportFile& report_;
    FlashView view_;
    ChildGroup children_;
    std::vector<RunState> states_;
    std::vector<Clock::time_point> started_;
    // Starts true and is cleared by the first module that ends in any way other than exit_usage,
    // such as a failed start or a stop before the start.
    bool all_refused_ = true;
    std::string report_error_;
};

}  // namespace

bool conf_many_wanted(int argc, char** argv, bool is_conf)
{
    int ports = 0;
    bool all = false, report = false;
    optind = 0;
    // Quiet on purpose: this scan only looks ahead, and the parse that follows prints the message
    // for a bad option.
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "", is_conf ? conf_options : at_options, nullptr)) != -1;) {
        if (c == opt_port) {
            ++ports;
            all = all || std::strcmp(optarg, "all") == 0;
        }
        report = report || c == opt_report;
    }
    // One port with --report counts too, since the report is written only by the many-port run.
    return ports > 1 || all || report;
}

int conf_many_main(int argc, char** argv, bool is_conf, Language language)
{
    ManyOptions o;
    o.is_conf = is_conf;
    o.language = language;
    const char* program = program_of(is_conf);
    if (!parse(argc, argv, o)) return exit_usage;
    if (o.help) {
        std::printf("%s on several modules: see %s --help\n", program, program);
        return exit_ok;
    }
    std::vector<FlashModule> modules;
    if (!modules_of(program, o.ports, modules)) return exit_usage;
    ReportFile report(conf_report_header);
    std::string error;
    // Opened before any child starts, so a report that cannot be written stops the command while
    // the modules are still untouched.
    if (!o.report.empty() && !report.open(o.report, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return exit_usage;
    }
    // In place before Run starts the children, and given back only after Run is gone, as locals
    // are destroyed in reverse order. Its constructor also clears an earlier stop request.
    StopSignals signals;
    // Holds references to o and report, which are declared above and so outlive it.
    Run run(o, std::move(modules), report);
    return run.run();
}
