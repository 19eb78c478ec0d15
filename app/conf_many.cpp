#include "app/conf_many.h"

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

#include "app/conf_session.h"
#include "app/flash_ports.h"
#include "app/flash_report.h"
#include "app/flash_view.h"
#include "app/port_arg.h"
#include "app/port_failure.h"
#include "app/session_group.h"
#include "app/stop_signals.h"
#include "app/terminal_safe.h"
#include "app/waiting_lines.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char conf_report_header[] = "time,port,device,mac,action,outcome,command,result,module_error,seconds\n";
// A chain told to stop ends at its next wait, within milliseconds; the run
// ends without waiting longer for one that does not.
constexpr auto stop_bound = 10s;
// How often the view is redrawn and a stop signal looked for.
constexpr auto pass_interval = 100ms;
// The longest line of a module's own output; the rest of a longer one is cut.
constexpr std::size_t max_console_line = 4096;

// What the sessions tell the front end, under one lock: each module's
// output and MAC, and the lines to show behind its port.
class Board {
public:
    explicit Board(std::size_t modules) : modules_(modules) {}

    void output(std::size_t i, std::string_view line)
    {
        std::lock_guard<std::mutex> hold(lock_);
        modules_[i].output.emplace_back(line);
    }
    void status(std::size_t i, const std::string& text)
    {
        std::lock_guard<std::mutex> hold(lock_);
        modules_[i].last_status = text;
        lines_.add(i, text);
    }
    // The module's own bytes, a line behind its port each, made safe.
    void console(std::size_t i, std::string_view bytes)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const std::string& line : modules_[i].console.feed(bytes)) lines_.add(i, module_line(line));
    }
    // Once the module's session has ended: its last line, if it did not end it.
    void console_ended(std::size_t i)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (auto line = modules_[i].console.rest()) lines_.add(i, module_line(*line));
    }
    void mac(std::size_t i, const std::string& address)
    {
        std::lock_guard<std::mutex> hold(lock_);
        modules_[i].mac = address;
    }

    // On the front end's thread: every module's MAC copied out, and the
    // lines that waited.
    std::vector<WaitingLines::Line> collect(std::vector<FlashModule>& modules, std::size_t& lost)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (std::size_t i = 0; i < modules.size(); ++i) modules[i].status.mac = modules_[i].mac;
        return lines_.take(lost);
    }
    // Once the module's session has ended.
    const std::vector<std::string>& output_of(std::size_t i) const { return modules_[i].output; }
    const std::string& last_status(std::size_t i) const { return modules_[i].last_status; }

private:
    struct Module {
        std::vector<std::string> output;
        std::string mac;
        ModuleLines console{max_console_line};  // the module's own output, in lines
        std::string last_status;
    };

    std::mutex lock_;
    std::vector<Module> modules_;
    WaitingLines lines_;
};

// One module's voice: what its session says goes to the board under its index.
class ModuleVoice : public ConfVoice {
public:
    ModuleVoice(Board& board, std::size_t index) : board_(board), index_(index) {}
    void output(std::string_view line) override { board_.output(index_, line); }
    void answer(std::string_view line) override { board_.output(index_, module_line(line)); }
    void status(const std::string& text) override { board_.status(index_, text); }
    void console(std::string_view bytes) override { board_.console(index_, bytes); }
    bool wants_mac() const override { return true; }
    void mac(const std::string& address) override { board_.mac(index_, address); }

private:
    Board& board_;
    std::size_t index_;
};

class Run {
public:
    Run(const ConfOptions& o, std::vector<FlashModule> modules, std::vector<int> coms, ReportFile& report)
        : options_(o), modules_(std::move(modules)), coms_(std::move(coms)), report_(report),
          view_(FlashView::for_stream(stderr, modules_.size())), board_(modules_.size()), group_(modules_.size()),
          results_(modules_.size()), started_(modules_.size())
    {
        for (std::size_t i = 0; i < modules_.size(); ++i) {
            modules_[i].activity = o.is_conf ? "conf" : "at";
            voices_.push_back(std::make_unique<ModuleVoice>(board_, i));
        }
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
        if (!report_error_.empty()) std::fprintf(stderr, "%s: %s\n", options_.program(), report_error_.c_str());
        if (all_ended) print_output();
        const int summary_error = print_summary(stdout, modules_, options_.is_conf ? "configured" : "done");
        const int status = exit_status();
        if (summary_error == 0) return status;
        std::fprintf(stderr, "%s: cannot write the summary on standard output: %s\n", options_.program(),
                     std::strerror(summary_error));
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
        const ConfModuleRun run{options_, coms_[i], modules_[i].port, group_.running()};
        std::string error;
        if (group_.start(i, [this, i, run] { results_[i] = configure_module(run, *voices_[i]); }, error)) return;
        all_refused_ = false;
        end(i, ModuleOutcome::failed, error);
    }

    void show_news()
    {
        std::size_t lost = 0;
        for (const auto& [i, text] : board_.collect(modules_, lost)) view_.event(modules_[i], text);
        if (lost > 0) std::fprintf(stderr, "%s: %zu lines of the modules left out\n", options_.program(), lost);
    }

    // Done only when the session said so.
    void judge(std::size_t i)
    {
        board_.console_ended(i);
        show_news();
        const ConfResult& r = results_[i];
        if (r.status != exit_usage) all_refused_ = false;
        if (r.status == exit_ok) {
            end(i, ModuleOutcome::ok, "");
        } else if (group_.stopping()) {
            end(i, ModuleOutcome::stopped, "interrupted");
        } else {
            if (r.status == exit_usage && !r.reason.empty()) view_.event(modules_[i], r.reason);
            // A refused field has said why in its status text alone.
            end(i, ModuleOutcome::failed, r.reason.empty() ? board_.last_status(i) : r.reason);
        }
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
    // numbers, never a text of the run's language. Appended at once: a
    // line written survives whatever happens to the run later.
    void record(std::size_t i)
    {
        if (!report_.is_open()) return;
        const FlashModule& m = modules_[i];
        const ConfResult& r = results_[i];
        const bool named = !r.command.empty();
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", m.seconds);
        std::string line;
        for (const std::string& field :
             {report_time_now(), m.port, m.device, m.status.mac, options_.action_words(), std::string(outcome_name(m.outcome)),
              named ? r.command : std::string(), named ? std::to_string(r.result) : std::string(),
              named ? r.module_error : std::string()})
            line += csv_field(field) + ",";
        line += std::string(seconds) + "\n";
        std::string error;
        if (!report_.append(line, error) && report_error_.empty()) report_error_ = error;
    }

    // What each module's session printed, behind its port, in the order of the ports.
    void print_output() const
    {
        for (std::size_t i = 0; i < modules_.size(); ++i)
            for (const std::string& line : board_.output_of(i)) std::printf("%s: %s\n", modules_[i].port.c_str(), line.c_str());
    }

    int exit_status() const
    {
        const bool all_ok =
            std::all_of(modules_.begin(), modules_.end(), [](const FlashModule& m) { return m.outcome == ModuleOutcome::ok; });
        if (all_ok && report_error_.empty()) return exit_ok;
        // No module's port could be opened, or a field was refused for all alike.
        if (all_refused_ && !group_.stopping()) return exit_usage;
        return exit_module_failed;
    }

    const ConfOptions& options_;
    std::vector<FlashModule> modules_;
    std::vector<int> coms_;
    ReportFile& report_;
    FlashView view_;
    Board board_;
    std::vector<std::unique_ptr<ModuleVoice>> voices_;
    SessionGroup group_;
    std::vector<ConfResult> results_;  // each written by its session, read once it ended
    std::vector<Clock::time_point> started_;
    // Starts true and is cleared by the first module that ends in any way other than exit_usage,
    // such as a failed start or a stop before the start.
    bool all_refused_ = true;
    std::string report_error_;
};

}  // namespace

int conf_many(const ConfOptions& o)
{
    const char* program = o.program();
    std::vector<FlashModule> modules;
    if (!modules_of(program, o.ports, o.language, modules)) return exit_usage;
    ReportFile report(conf_report_header);
    std::string error;
    if (!o.report.empty() && !report.open(o.report, error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return exit_usage;
    }
    StopSignals signals;
    DeviceFolder folder(program);
    std::vector<std::string> ports;
    for (const FlashModule& m : modules) ports.push_back(m.named);
    std::vector<int> coms = folder.coms_of(ports);
    if (coms.empty()) return exit_usage;
    int status = 0;
    {
        Run run(o, std::move(modules), std::move(coms), report);
        bool all_ended = true;
        status = run.run(all_ended);
        if (!all_ended) {
            folder.remove();
            end_process_now(status);
        }
    }
    return status;
}
