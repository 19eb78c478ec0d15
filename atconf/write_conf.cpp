// Writing the status panel's fields to the module as a fixed chain of
// setting commands (saved in the module's flash), and the factory reset.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "atconf/at_texts.h"
#include "atconf/module_conf.h"
#include "core/control_ids.h"
#include "core/utf8.h"

namespace {
constexpr int max_commands = 10;
constexpr int command_size = 1024;
constexpr int field_size = 1024;
// A BSSID shorter than this is no address: the module is told to use none.
constexpr int least_bssid_length = 3;
// A too long command whose text comes from no field names none.
constexpr Text no_field{};

// One command in its fixed buffer; an append that would not fit marks it
// too long instead of running past the end.
class Command {
public:
    Command& add(std::string_view part)
    {
        if (too_long_ || part.size() > sizeof text_ - 1 - length_) {
            too_long_ = true;
            return *this;
        }
        std::memcpy(text_ + length_, part.data(), part.size());
        length_ += part.size();
        text_[length_] = '\0';
        return *this;
    }
    Command& add(int number)
    {
        char digits[16];
        std::size_t n = static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%d", number));
        return add(std::string_view(digits, n));
    }
    const char* text() const { return text_; }
    bool too_long() const { return too_long_; }

private:
    char text_[command_size] = {};
    std::size_t length_ = 0;
    bool too_long_ = false;
};

// A text field as the window holds it, read into a fixed buffer.
struct Field {
    int id;
    char text[field_size] = {};
    std::string_view view() const { return text; }
    bool empty() const { return text[0] == '\0'; }
};

Field read_field(Window& w, int id)
{
    Field f{id};
    w.get_text(id, f.text, field_size);
    return f;
}

// The standard decimal conversion (leading blanks, a sign, the leading
// digits; 0 without any), held to the range of an int.
int number_of(Window& w, int id)
{
    char text[field_size] = {};
    w.get_text(id, text, field_size);
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool ticked(Window& w, int id)
{
    return w.check_state(id) == BST_CHECKED;
}

// The commands of one write, composed before anything is sent, so that a
// field too long for its command stops the write before it starts.
class Plan {
public:
    Command& next(const Field* a = nullptr, const Field* b = nullptr)
    {
        Command& c = commands_[count_++];
        sources_[count_ - 1][0] = a;
        sources_[count_ - 1][1] = b;
        return c;
    }
    int count() const { return count_; }
    const Command& at(int i) const { return commands_[i]; }
    // The label of the longest field of the first command that is too long,
    // null when every command fits.
    const Text* too_long_field() const
    {
        for (int i = 0; i < count_; ++i) {
            if (!commands_[i].too_long()) continue;
            const Field* a = sources_[i][0];
            const Field* b = sources_[i][1];
            if (b && (!a || b->view().size() > a->view().size())) a = b;
            return a ? field_label(a->id) : &no_field;
        }
        return nullptr;
    }
    // The label of the first field that holds a line break, null for none.
    const Text* line_break_field() const
    {
        for (int i = 0; i < count_; ++i)
            for (const Field* f : sources_[i])
                if (f && holds_line_break(f->view())) return field_label(f->id);
        return nullptr;
    }

private:
    Command commands_[max_commands];
    const Field* sources_[max_commands][2] = {};
    int count_ = 0;
};

// The auto-work command has four forms: a client carries its address, a TCP
// server its time-out, a UDP server neither.
struct AutoWorkFields {
    bool udp, server;
    Field third, port;
};

AutoWorkFields read_auto_work(Window& w)
{
    bool udp = ticked(w, idc::auto_udp);
    bool server = ticked(w, idc::auto_server);
    Field third{0};
    if (!server)
        third = read_field(w, idc::auto_address);
    else if (!udp)
        third = read_field(w, idc::auto_timeout);
    return {udp, server, third, read_field(w, idc::auto_port)};
}

void plan_auto_work(Plan& plan, const AutoWorkFields& a)
{
    bool has_third = a.third.id != 0;
    Command& c = plan.next(has_third ? &a.third : nullptr, &a.port);
    c.add("AT+ATRM=!").add(a.udp ? 1 : 0).add(",").add(a.server ? 1 : 0).add(",");
    if (has_third) c.add(a.third.view()).add(",");
    c.add(a.port.view()).add("\r\n");
}

struct TextFields {
    Field ssid, key, bssid, ap_ssid, ap_key;
};

TextFields read_text_fields(Window& w)
{
    return {read_field(w, idc::sta_ssid), read_field(w, idc::sta_password), read_field(w, idc::bssid),
            read_field(w, idc::ap_ssid), read_field(w, idc::ap_password)};
}

void plan_write(Window& w, Plan& plan, const AutoWorkFields& auto_work, const TextFields& t)
{
    plan.next().add("AT+WPRT=!").add(number_of(w, idc::wifi_mode)).add("\r\n");
    plan.next().add("AT+ATM=!").add(number_of(w, idc::reconnect_mode)).add("\r\n");
    plan_auto_work(plan, auto_work);
    if (!t.ssid.empty()) plan.next(&t.ssid).add("AT+SSID=!").add(t.ssid.view()).add("\r\n");
    if (!t.key.empty()) plan.next(&t.key).add("AT+KEY=!0,1,").add(t.key.view()).add("\r\n");
    if (utf8_length(t.bssid.view()) >= least_bssid_length)
        plan.next(&t.bssid).add("AT+BSSID=!1,").add(t.bssid.view()).add("\r\n");
    else
        plan.next().add("AT+BSSID=!0\r\n");
    if (!t.ap_ssid.empty()) plan.next(&t.ap_ssid).add("AT+APSSID=!").add(t.ap_ssid.view()).add("\r\n");
    if (!t.ap_key.empty()) plan.next(&t.ap_key).add("AT+APKEY=!1,0,").add(t.ap_key.view()).add("\r\n");
    plan.next().add("AT+APENCRY=!").add(number_of(w, idc::ap_encryption)).add("\r\n");
    plan.next().add("AT+APCHL=!1,").add(number_of(w, idc::ap_channel)).add("\r\n");
}

ChainResult refusal(ChainResult::Refusal why, const Text* label)
{
    ChainResult r = chain_outcome(ChainResult::Outcome::refused);
    r.refusal = why;
    r.field = label;
    return r;
}

// Sends commands one by one as settings: each answer a bare "+OK".
ChainResult run_settings(const AtSettings& with, const std::vector<std::string>& commands, const Text& done_text)
{
    return run_at_chain(with, done_text, [&](AtChain& chain) {
        for (const std::string& c : commands)
            if (!chain.set(c.c_str())) return;
    });
}

int handler_result(const ChainResult& r)
{
    return r.outcome == ChainResult::Outcome::no_port ? -1 : 0;
}
}  // namespace

WritePlan plan_module_write(Window& window)
{
    WritePlan out;
    AutoWorkFields auto_work = read_auto_work(window);
    TextFields texts = read_text_fields(window);
    Plan plan;
    plan_write(window, plan, auto_work, texts);
    if (const Text* label = plan.line_break_field()) {
        out.refusal = refusal(ChainResult::Refusal::line_break, label);
        return out;
    }
    if (const Text* label = plan.too_long_field()) {
        out.refusal = refusal(ChainResult::Refusal::too_long, label);
        return out;
    }
    for (int i = 0; i < plan.count(); ++i) out.commands.emplace_back(plan.at(i).text());
    return out;
}

ChainResult write_module_conf(const AtSettings& with, const WritePlan& plan)
{
    if (plan.refused()) return plan.refusal;
    return run_settings(with, plan.commands, text_written);
}

ChainResult factory_reset_module(const AtSettings& with)
{
    return run_settings(with, {"AT+RSTF\r\n", "AT+Z\r\n"}, text_factory_reset);
}

int set_w60x_conf(Window& window, const AtSettings& with)
{
    if (!with.link || with.link->fd == -1) return -1;
    ChainResult r = write_module_conf(with, plan_module_write(window));
    show_chain_status(window, r);
    return handler_result(r);
}

int reset_w60x_conf(Window& window, const AtSettings& with)
{
    ChainResult r = factory_reset_module(with);
    show_chain_status(window, r);
    return handler_result(r);
}
