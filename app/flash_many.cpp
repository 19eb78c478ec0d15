#include "app/flash_many.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/flash_ports.h"
#include "app/flash_report.h"
#include "app/flash_session.h"
#include "app/flash_status.h"
#include "app/flash_view.h"
#include "app/port_arg.h"
#include "app/port_failure.h"
#include "app/session_group.h"
#include "app/stop_signals.h"
#include "app/waiting_lines.h"
#include "upgrade/download_texts.h"

const char flash_many_usage[] =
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

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A stopped download gives its port back within seconds (the rate packet
// back to the console rate, the port's close); the run ends without
// waiting longer for one that does not.
constexpr auto stop_bound = 15s;
// How often the view is redrawn and a stop signal looked for.
constexpr auto pass_interval = 100ms;

void say(const std::string& text)
{
    std::fprintf(stderr, "quellport flash: %s\n", text.c_str());
}

// What the sessions tell the front end, under one lock: each module's
// state from its events and the lines to show behind its port.
class Board {
public:
    explicit Board(std::size_t modules) : statuses_(modules), tenths_(modules, -1) {}

    // On a session's thread: the event taken, its text queued as the run
    // on a port of its own would show it (the progress once per tenth).
    void take(std::size_t i, const DownloadEvent& event, Language language)
    {
        const ShownText shown = shown_text(event, language);
        std::lock_guard<std::mutex> hold(lock_);
        take_event(statuses_[i], event, Clock::now());
        if (const auto* p = std::get_if<ProgressEvent>(&event)) {
            if (p->percent / 10 == tenths_[i]) return;
            tenths_[i] = p->percent / 10;
        }
        if (shown.where == ShownText::Where::status) lines_.add(i, shown.text);
        if (shown.where == ShownText::Where::box) lines_.add(i, "error: " + shown.text);
    }

    // On the front end's thread: every module's state copied out, and the
    // lines that waited.
    std::vector<WaitingLines::Line> collect(std::vector<FlashModule>& modules, std::size_t& lost)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (std::size_t i = 0; i < modules.size(); ++i) modules[i].status = statuses_[i];
        return lines_.take(lost);
    }

private:
    std::mutex lock_;
    std::vector<ModuleStatus> statuses_;
    std::vector<int> tenths_;  // the tenth of the image whose progress line was queued last
    WaitingLines lines_;
};

// One module's observer: its events go to the board under its index.
class ModuleObserver : public DownloadObserver {
public:
    ModuleObserver(Board& board, std::size_t index, Language language) : board_(board), index_(index), language_(language) {}
    void on_event(const DownloadEvent& event) override { board_.take(index_, event, language_); }

private:
    Board& board_;
    std::size_t index_;
    Language language_;
};

// The downloads of every port, from their start to the last one's end.
class Run {
public:
    Run(const FlashOptions& o, std::vector<FlashModule> modules, std::vector<int> coms, const FirmwareImage& firmware,
        const ImageFacts& image, ReportFile& report)
        : options_(o), modules_(std::move(modules)), coms_(std::move(coms)), firmware_(firmware), image_(image),
          report_(report), view_(FlashView::for_stream(stderr, modules_.size())), board_(modules_.size()),
          group_(modules_.size()), results_(modules_.size()), started_(modules_.size())
    {
        for (std::size_t i = 0; i < modules_.size(); ++i)
            observers_.push_back(std::make_unique<ModuleObserver>(board_, i, o.language));
    }

    // The exit status; all_ended false when a session did not stop in time.
    int run(bool& all_ended)
    {
        view_.begin(modules_);
        for (std::size_t i = 0; i < modules_.size(); ++i) start(i);
        all_ended = group_.run_to_end(
            pass_interval, stop_bound, [this](std::size_t i) { judge(i); },
            [this] {
                show_news();
                view_.refresh(modules_);
            });
        for (std::size_t i : group_.left_running())
            end(i, ModuleOutcome::stopped, "did not stop within " + std::to_string(stop_bound.count()) + " s");
        show_news();
        view_.refresh(modules_, true);
        // Said once the port lines are drawn for the last time, so as not to break them.
        if (!report_error_.empty()) say(report_error_);
        const int summary_error = print_summary(stdout, modules_);
        const int status = exit_status();
        if (summary_error == 0) return status;
        say(std::string("cannot write the summary on standard output: ") + std::strerror(summary_error));
        return status == exit_ok ? exit_module_failed : status;
    }

private:
    void start(std::size_t i)
    {
        started_[i] = Clock::now();
        if (StopSignals::asked()) {
            all_refused_ = false;
            end(i, ModuleOutcome::stopped, "stopped before it started");
            return;
        }
        std::string error;
        const FlashModuleRun run{options_, coms_[i], modules_[i].port, firmware_, group_.running()};
        const bool started = group_.start(i, [this, i, run] { results_[i] = flash_module(run, *observers_[i]); }, error);
        if (started) return;
        all_refused_ = false;
        end(i, ModuleOutcome::failed, error);
    }

    void show_news()
    {
        std::size_t lost = 0;
        for (const auto& [i, text] : board_.collect(modules_, lost)) view_.event(modules_[i], text);
        if (lost > 0) say(std::to_string(lost) + " lines of the downloads left out");
    }

    // The outcome of a session that has ended: written only when its
    // download said so and the port was given back.
    void judge(std::size_t i)
    {
        show_news();
        const FlashResult& r = results_[i];
        if (r.status != exit_usage) all_refused_ = false;
        if (r.status == exit_ok) {
            // Left in its bootloader: the module still prompted after the write.
            end(i, r.reset_by_hand ? ModuleOutcome::reset_by_hand : r.not_seen ? ModuleOutcome::not_seen : ModuleOutcome::ok, "");
        } else if (group_.stopping()) {
            end(i, ModuleOutcome::stopped, r.note.empty() ? "interrupted" : "interrupted; " + r.note);
        } else {
            if (r.status == exit_usage) view_.event(modules_[i], r.reason);
            end(i, r.ending == Ending::stopped ? ModuleOutcome::stopped : ModuleOutcome::failed, r.reason);
        }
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

    // The module's line, appended at once: a line written survives
    // whatever happens to the run later.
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
        if (all_ok && report_error_.empty()) return exit_ok;
        // No module's port could be opened.
        if (all_refused_ && !group_.stopping()) return exit_usage;
        return exit_module_failed;
    }

    const FlashOptions& options_;
    std::vector<FlashModule> modules_;
    std::vector<int> coms_;
    const FirmwareImage& firmware_;
    const ImageFacts& image_;
    ReportFile& report_;
    FlashView view_;
    Board board_;
    std::vector<std::unique_ptr<ModuleObserver>> observers_;
    SessionGroup group_;
    std::vector<FlashResult> results_;  // each written by its session, read once it ended
    std::vector<Clock::time_point> started_;
    std::string report_error_;  // the first line that could not be written
    bool all_refused_ = true;
};

}  // namespace

int flash_many(const FlashOptions& o)
{
    std::vector<FlashModule> modules;
    if (!modules_of("quellport flash", o.ports, o.language, modules)) return exit_usage;
    ImageFacts image;
    std::string error;
    if (!read_image_facts(o.image, image, error)) {
        say(error);
        return exit_usage;
    }
    ReportFile report;
    if (!o.report.empty() && !report.open(o.report, error)) {
        say(error);
        return exit_usage;
    }
    // Checked and read once for every module, before any is touched.
    const FirmwareImage firmware = load_firmware_image(o.image.c_str());
    if (const std::string refused = unsendable_image_words(o, firmware); !refused.empty()) {
        say(refused);
        return exit_usage;
    }
    StopSignals signals;
    DeviceFolder folder("quellport flash");
    std::vector<std::string> ports;
    for (const FlashModule& m : modules) ports.push_back(m.named);
    std::vector<int> coms = folder.coms_of(ports);
    if (coms.empty()) return exit_usage;
    bool all_ended = true;
    int status = 0;
    {
        Run run(o, std::move(modules), std::move(coms), firmware, image, report);
        status = run.run(all_ended);
        if (!all_ended) {
            folder.remove();
            end_process_now(status);
        }
    }
    return status;
}
