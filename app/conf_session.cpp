#include "app/conf_session.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "app/port_failure.h"
#include "app/terminal_safe.h"
#include "atconf/at_chain.h"
#include "atconf/module_conf.h"
#include "atconf/module_errors.h"
#include "core/control_ids.h"
#include "core/headless_window.h"
#include "core/message.h"
#include "serial/terminal_link.h"
#include "serial/terminal_port.h"

namespace {

// Why a chain failed, beside its status text: the failing command and the
// tool's result, the module's own error code with its meaning when it is
// known, or the module that did not come back after a restart (the seconds
// waited).
constexpr Text text_not_back{"模块重启后%d秒内没有回应AT指令", "the module did not answer \"AT\" within %d s of its restart"};
constexpr Text text_command_failed{"%s 失败 (%d)", "%s failed (%d)"};
constexpr Text text_module_refused{"%s 失败 (%d): 模块错误码 %s", "%s failed (%d): the module's error %s"};
constexpr Text text_module_refused_meaning{"%s 失败 (%d): 模块错误码 %s: %s", "%s failed (%d): the module's error %s: %s"};
// The link closed under the chain.
constexpr Text text_port_closed{"串口已关闭！", "the port closed"};
// A value read that the line could not show whole ends the run as a failure.
constexpr Text text_cut_field{"读取的值不是文本 (以\\xNN显示)", "a value read is no text (shown with \\xNN)"};

Message failure_words(const ChainResult& r, std::chrono::milliseconds restart_wait)
{
    if (r.not_back) return Message(text_not_back, std::chrono::duration_cast<std::chrono::seconds>(restart_wait).count());
    if (r.result != at_error_code) return Message(text_command_failed, r.command, r.result);
    if (const ModuleError* e = module_error(r.detail))
        return Message(text_module_refused_meaning, r.command, r.result, r.detail, e->meaning);
    return Message(text_module_refused, r.command, r.result, r.detail);
}

ConfResult ended(int status, std::string reason, const ChainResult* failed = nullptr)
{
    ConfResult r{status, std::move(reason), {}, 0, {}};
    if (failed) {
        r.command = failed->command;
        r.result = failed->result;
        if (failed->result == at_error_code) r.module_error = failed->detail;
    }
    return r;
}

// The reply's lines, without the empty ones that end the module's answers.
void print_reply(std::string_view reply, ConfVoice& voice)
{
    while (!reply.empty()) {
        std::size_t end = reply.find_first_of("\r\n");
        std::string_view line = reply.substr(0, end);
        if (!line.empty()) voice.answer(line);
        if (end == std::string_view::npos) break;
        reply.remove_prefix(end + 1);
    }
}

bool mac_shape(std::string_view v)
{
    return v.size() == 12 && std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string mac_text(std::string_view hex12)
{
    std::string text;
    for (std::size_t i = 0; i < 12; i += 2) {
        if (i) text += '-';
        for (char c : hex12.substr(i, 2)) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The terminal port of one module on a link of its own, opened as the
// monitor thread opens it.
class Session {
public:
    Session(const ConfModuleRun& run, ConfVoice& voice) : window(run.options.language), run_(run), voice_(voice)
    {
        with.bounds.restart = run.options.restart_wait;
        with.link = &link_;
        with.running = run.running;
        if (run.options.verbose) with.console = [&voice](std::string_view bytes) { voice.console(bytes); };
    }
    ~Session() { link_.close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The port at the module's console rate; false with the reason in
    // refusal when it does not open.
    bool open(ConfResult& refusal)
    {
        const int fd = open_terminal_sequence(run_.com, false, run_.options.baud);
        if (fd < 0) {
            refusal = ended(exit_usage, port_failure_text(run_.port, run_.com, errno, language()));
            return false;
        }
        link_.fd = fd;
        return true;
    }
    Language language() const { return run_.options.language; }
    // Shows the status text of a chain's end; the result of a chain that
    // did not succeed, none for one that did.
    std::optional<ConfResult> status_of(const ChainResult& r)
    {
        if (r.outcome != ChainResult::Outcome::no_port)
            voice_.status(render(chain_status_text(r), language()));
        switch (r.outcome) {
        case ChainResult::Outcome::done: return std::nullopt;
        case ChainResult::Outcome::refused: return ended(exit_usage, "", &r);
        case ChainResult::Outcome::no_port:
            return ended(exit_module_failed, render(text_port_closed, language()));
        case ChainResult::Outcome::failed:
        case ChainResult::Outcome::stopped: break;
        }
        return ended(exit_module_failed, render(failure_words(r, run_.options.restart_wait), language()), &r);
    }
    // For the record: the module's MAC, when its firmware tells it. A
    // module that does not is still configured.
    void tell_mac()
    {
        if (!voice_.wants_mac()) return;
        std::string address;
        run_at_chain(with, Text{}, [&address](AtChain& chain) {
            if (auto v = chain.query("AT+QMAC=?\r\n", mac_shape)) address = mac_text(*v);
        });
        if (!address.empty()) voice_.mac(address);
    }
    ConfVoice& voice() { return voice_; }

    HeadlessWindow window;
    AtSettings with;

private:
    const ConfModuleRun& run_;
    ConfVoice& voice_;
    TerminalLink link_;
};

void print_fields(Session& session)
{
    for (const FieldName& f : conf_fields()) {
        std::string value = f.kind == FieldKind::flag ? (session.window.check_state(f.id) == BST_CHECKED ? "1" : "0")
                                                      : terminal_safe(session.window.text(f.id), Backslash::doubled);
        session.voice().output(std::string(f.name) + "=" + value);
    }
}


void apply_changes(HeadlessWindow& window, const std::vector<Assignment>& changes)
{
    for (const Assignment& a : changes) {
        if (a.field->kind == FieldKind::flag)
            window.set_check(a.field->id, a.value == "1" ? BST_CHECKED : 0);
        else
            window.set_text(a.field->id, a.value);
    }
}

ConfResult conf_on(Session& session, const ConfOptions& o)
{
    if (o.action == ConfAction::factory_reset) {
        if (auto failed = session.status_of(factory_reset_module(session.with))) return *failed;
        return ended(exit_ok, "");
    }
    // Fields that a write does not name keep what the module holds.
    ModuleReading reading;
    const ChainResult read = read_module_conf(session.with, reading);
    if (auto failed = session.status_of(read)) return *failed;
    show_reading(session.window, reading, ReadingText::whole);
    if (o.action == ConfAction::read) {
        print_fields(session);
        return read.field ? ended(exit_module_failed, render(text_cut_field, o.language)) : ended(exit_ok, "");
    }
    // A value cut short would be written back cut.
    if (read.field) return ended(exit_module_failed, render(text_cut_field, o.language));
    apply_changes(session.window, o.changes);
    if (auto failed = session.status_of(write_module_conf(session.with, plan_module_write(session.window)))) return *failed;
    return ended(exit_ok, "");
}

ConfResult at_on(Session& session, const ConfOptions& o)
{
    ConfVoice& voice = session.voice();
    const ChainResult r = run_at_chain(session.with, Text{}, [&o, &voice](AtChain& chain) {
        for (const std::string& command : o.words) {
            std::string line = command + "\r\n";
            if (!chain.exchange(line.c_str())) return;
            print_reply(chain.reply(), voice);
        }
    });
    // Success has no status text of its own here: the replies are the output.
    if (r.outcome != ChainResult::Outcome::done) return session.status_of(r).value_or(ended(exit_ok, ""));
    return ended(exit_ok, "");
}

}  // namespace

ConfResult configure_module(const ConfModuleRun& run, ConfVoice& voice)
{
    Session session(run, voice);
    ConfResult refusal;
    if (!session.open(refusal)) return refusal;
    session.tell_mac();
    return run.options.is_conf ? conf_on(session, run.options) : at_on(session, run.options);
}
