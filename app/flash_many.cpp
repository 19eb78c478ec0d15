#include "app/flash_many.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/child_group.h"
#include "app/flash_options.h"
#include "app/flash_ports.h"
#include "app/flash_report.h"
#include "app/flash_status.h"
#include "app/flash_view.h"
#include "core/state.h"
#include "upgrade/download_texts.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char usage[] =
    "Usage: quellport flash --port PORT --port PORT ... --image FILE [--report FILE] [options]\n"
    "       quellport flash --port all --image FILE [--report FILE] [options]\n"
    "Writes the image into several modules at once, each as \"quellport flash\" on\n"
    "one port does (see quellport flash --help for the options), and prints a\n"
    "summary: port, MAC, outcome, time and the reason of each failure.\n"
    "\n"
    "  --port PORT      a COM name or a device path; again for every module.\n"
    "                   \"all\" is every USB serial adapter present (ttyUSB, ttyACM)\n"
    "  --lang zh|en     the language of the texts, also of each port's run\n"
    "  --report FILE    append a CSV line per module to FILE:\n"
    "                   time,port,device,mac,image,size,crc32,outcome,seconds,reason\n"
    "\n"
    "On a terminal every port has a line redrawn in place; otherwise every event\n"
    "is a line of its own behind the port. Ctrl-C stops every download and still\n"
    "prints the summary and records the modules. Exit status 0 when every module\n"
    "was written, 1 when any failed or was stopped, 2 for wrong arguments.\n";

// The program itself runs the download of each port.
constexpr char self_program[] = "/proc/self/exe";
// A stopped download gives its port back within seconds (the rate packet
// back to the console rate, the port's close); one that takes longer is killed.
constexpr auto stop_bound = 15s;
// How often the view is redrawn and the stop request looked at.
constexpr auto poll_interval = 100ms;

struct ManyOptions {
    std::vector<std::string> ports;
    std::string image;
    std::string report;
    std::vector<std::string> passed;  // the options that every port's run gets as they are
    bool help = false;
    Language language = Language::en;
};

// False, with the reason printed, for arguments that cannot be run. The
// values of the passed options are checked by the runs of the ports.
bool parse(int argc, char** argv, ManyOptions& o)
{
    optind = 0;
    opterr = 1;
    for (int c; (c = getopt_long(argc, argv, "", flash_options, nullptr)) != -1;) {
        switch (c) {
        case opt_port: o.ports.emplace_back(optarg); break;
        case opt_image: o.image = optarg; break;
        case opt_report: o.report = optarg; break;
        case opt_help: o.help = true; break;
        case opt_events:
            std::fputs("quellport flash: --events is for the run of one port\n", stderr);
            return false;
        case opt_reset:
        case opt_erase:
        case opt_baud:
        case opt_console:
        case opt_sync:
        case opt_no_image_check:
            o.passed.push_back(std::string("--") + flash_options[c - 1].name);
            if (optarg) o.passed.emplace_back(optarg);
            break;
        default: return false;
        }
    }
    if (o.help) return true;
    if (optind < argc) {
        std::fprintf(stderr, "quellport flash: unexpected argument: %s\n", argv[optind]);
        return false;
    }
    if (o.ports.empty() || o.image.empty()) {
        std::fputs("quellport flash: --port and --image are required (see --help)\n", stderr);
        return false;
    }
    if (o.image.size() >= static_cast<std::size_t>(strFilename_size)) {
        std::fprintf(stderr, "quellport flash: image path longer than %d bytes\n", strFilename_size - 1);
        return false;
    }
    bool all = std::find(o.ports.begin(), o.ports.end(), "all") != o.ports.end();
    if (all && o.ports.size() > 1) {
        std::fputs("quellport flash: --port all names every adapter; give no other --port with it\n", stderr);
        return false;
    }
    return true;
}

// The downloads of every port, from their start to the last one's end.
class Run {
public:
    Run(const ManyOptions& o, std::vector<FlashModule> modules, const ImageFacts& image, ReportFile& report)
        : options_(o), modules_(std::move(modules)), image_(image), report_(report),
          view_(FlashView::for_stream(stderr, modules_.size())),
          children_(modules_.size(), [this](std::size_t i) { return take_for(i); })
    {
        started_.resize(modules_.size());
        shown_tenth_.resize(modules_.size(), -1);
    }

    int run()
    {
        view_.begin(modules_);
        for (std::size_t i = 0; i < modules_.size(); ++i) start(i);
        children_.run_to_end(
            poll_interval, stop_bound, [this](std::size_t i, const FlashChild& child) { judge(i, child); },
            [this] { view_.refresh(modules_); });
        view_.refresh(modules_, true);
        // Said once the port lines are drawn for the last time, so as not to break them.
        if (!report_error_.empty()) std::fprintf(stderr, "quellport flash: %s\n", report_error_.c_str());
        print_summary(stdout, modules_);
        return exit_status();
    }

private:
    // The run's events drive the module's state and its event lines; its
    // own words are shown as they are.
    FlashChild::Take take_for(std::size_t i)
    {
        return [this, i](ChildStream stream, std::string_view line) {
            FlashModule& m = modules_[i];
            if (stream == ChildStream::words) {
                view_.event(m, line);
                return;
            }
            if (auto event = take_event_line(m.status, line, Clock::now())) show(i, *event);
        };
    }

    // An event as the run on a port of its own would show it: its status
    // text, or its message box; the progress once per tenth of the image.
    void show(std::size_t i, const FlashLine& line)
    {
        const auto* event = std::get_if<DownloadEvent>(&line);
        if (!event) return;
        if (const auto* p = std::get_if<ProgressEvent>(event)) {
            if (p->percent / 10 == shown_tenth_[i]) return;
            shown_tenth_[i] = p->percent / 10;
        }
        ShownText shown = shown_text(*event, options_.language);
        if (shown.where == ShownText::Where::status) view_.event(modules_[i], shown.text);
        if (shown.where == ShownText::Where::box) view_.event(modules_[i], "error: " + shown.text);
    }

    void start(std::size_t i)
    {
        started_[i] = Clock::now();
        all_refused_ = all_refused_ && !StopSignals::asked();
        if (StopSignals::asked()) {
            end(i, ModuleOutcome::stopped, "stopped before it started");
            return;
        }
        std::vector<std::string> args = {"quellport",         "flash",
                                         "--events",          "--lang",
                                         std::string(language_name(options_.language)),
                                         "--port",            modules_[i].port,
                                         "--image",           options_.image};
        args.insert(args.end(), options_.passed.begin(), options_.passed.end());
        if (children_.start(i, self_program, args)) return;
        all_refused_ = false;
        end(i, ModuleOutcome::failed, children_.error(i));
    }

    // The outcome of a run that has ended: written only when its own
    // outcome said so.
    void judge(std::size_t i, const FlashChild& child)
    {
        if (child.exit_status() != 2) all_refused_ = false;
        const ModuleStatus& s = modules_[i].status;
        // A stop that reaches a run after the bootloader took the whole
        // image cannot take the image back.
        if (s.written() && (child.exit_status() == 0 || child.end_signal() != 0)) {
            end(i, s.left_in_bootloader ? ModuleOutcome::reset_by_hand : ModuleOutcome::ok, "");
        } else if (children_.stopping()) {
            end(i, ModuleOutcome::stopped, "interrupted");
        } else {
            const bool stopped = s.outcome && s.outcome->ending == Ending::stopped;
            end(i, stopped ? ModuleOutcome::stopped : ModuleOutcome::failed, reason_of(s, child));
        }
    }

    static std::string reason_of(const ModuleStatus& s, const FlashChild& child)
    {
        std::string reason = failure_reason(s);
        if (reason.empty() && child.end_signal() != 0)
            reason = "ended by signal " + std::to_string(child.end_signal());
        else if (reason.empty() && child.exit_status() == 0)
            reason = "ended without telling its outcome";
        else if (reason.empty())
            reason = "exit status " + std::to_string(child.exit_status());
        if (s.faults > 0) reason += " (" + std::to_string(s.faults) + " malformed event lines ignored)";
        return reason;
    }

    void end(std::size_t i, ModuleOutcome outcome, const std::string& reason)
    {
        FlashModule& m = modules_[i];
        m.outcome = outcome;
        m.reason = reason;
        m.seconds = std::chrono::duration<double>(Clock::now() - started_[i]).count();
        view_.finished(m);
        record(m);
    }

    void record(const FlashModule& m)
    {
        if (!report_.is_open()) return;
        ReportEntry e{report_time_now(), m.port, m.device, m.status.mac, image_, outcome_name(m.outcome), m.seconds, m.reason};
        std::string error;
        if (!report_.append(report_line(e), error) && report_error_.empty()) report_error_ = error;
    }

    int exit_status() const
    {
        bool all_ok = std::all_of(modules_.begin(), modules_.end(), [](const FlashModule& m) { return is_written(m.outcome); });
        if (all_ok && report_error_.empty()) return 0;
        // Every run refused its arguments: they were wrong for all alike.
        if (all_refused_ && !children_.stopping()) return 2;
        return 1;
    }

    const ManyOptions& options_;
    std::vector<FlashModule> modules_;
    const ImageFacts& image_;
    ReportFile& report_;
    FlashView view_;
    ChildGroup children_;
    std::vector<Clock::time_point> started_;
    std::vector<int> shown_tenth_;  // the tenth of the image whose progress line was shown last
    std::string report_error_;  // the first line that could not be written
    bool all_refused_ = true;
};

}  // namespace

bool flash_many_wanted(int argc, char** argv)
{
    int ports = 0;
    bool all = false, report = false;
    optind = 0;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, "", flash_options, nullptr)) != -1;) {
        if (c == opt_port) {
            ++ports;
            all = all || std::strcmp(optarg, "all") == 0;
        }
        report = report || c == opt_report;
    }
    return ports > 1 || all || report;
}

int flash_many_main(int argc, char** argv, Language language)
{
    ManyOptions o;
    o.language = language;
    if (!parse(argc, argv, o)) return 2;
    if (o.help) {
        std::fputs(usage, stdout);
        return 0;
    }
    std::vector<FlashModule> modules;
    if (!modules_of("quellport flash", o.ports, modules)) return 2;
    ImageFacts image;
    std::string error;
    if (!read_image_facts(o.image, image, error)) {
        std::fprintf(stderr, "quellport flash: %s\n", error.c_str());
        return 2;
    }
    ReportFile report;
    if (!o.report.empty() && !report.open(o.report, error)) {
        std::fprintf(stderr, "quellport flash: %s\n", error.c_str());
        return 2;
    }
    StopSignals signals;
    Run run(o, std::move(modules), image, report);
    return run.run();
}
