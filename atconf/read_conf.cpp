// Reading the module's configuration: a fixed chain of queries, each answer
// judged by its field's shape and taken apart into the status panel's
// fields, which the window shows once the whole chain has succeeded.
#include <optional>
#include <string>
#include <string_view>

#include "atconf/at_texts.h"
#include "atconf/module_conf.h"
#include "atconf/reply_fields.h"
#include "core/control_ids.h"

namespace {
using Value = std::optional<std::string_view>;

class Reader {
public:
    Reader(AtChain& chain, ModuleReading& out) : chain_(chain), out_(out) {}

    void text(int id, std::string_view value) { out_.push_back({id, false, std::string(value), false}); }
    void words(int id, Message said) { out_.push_back({id, false, {}, false, std::move(said)}); }
    void check(int id, bool ticked) { out_.push_back({id, true, {}, ticked}); }
    Value ask(const char* command, AtShape shape) { return chain_.query(command, shape); }

    // A query whose whole value goes into one field.
    bool whole(const char* command, AtShape shape, int field)
    {
        Value v = ask(command, shape);
        if (v) text(field, *v);
        return v.has_value();
    }
    // A query whose value behind its comma-th comma goes into field;
    // without that comma the field gets missing_comma, or keeps its text.
    bool behind(const char* command, AtShape shape, int field, int comma, Value missing_comma = std::nullopt)
    {
        Value v = ask(command, shape);
        if (!v) return false;
        if (Value rest = behind_comma(*v, comma))
            text(field, *rest);
        else if (missing_comma)
            text(field, *missing_comma);
        return true;
    }

private:
    AtChain& chain_;
    ModuleReading& out_;
};

// Field 3 is the address of a client, the time-out of a TCP server, and
// shown nowhere for a UDP server.
bool read_auto_work(Reader& r)
{
    Value v = r.ask("AT+ATRM=?\r\n", shape::auto_work);
    if (!v) return false;
    std::string with_line_end(*v);
    with_line_end += "\r\n";
    AutoWork a = parse_auto_work(with_line_end);
    r.check(idc::auto_udp, a.udp);
    r.check(idc::auto_server, a.server);
    if (!a.server)
        r.text(idc::auto_address, *a.address_or_timeout);
    else if (!a.udp)
        r.text(idc::auto_timeout, *a.address_or_timeout);
    r.text(idc::auto_port, *a.port);
    return true;
}

bool read_link_state(Reader& r)
{
    Value station = r.ask("AT+LKSTT=?\r\n", shape::link_state);
    if (!station) return false;
    std::string station_value(*station);
    Value softap = r.ask("AT+APLKSTT=?\r\n", shape::link_state);
    if (!softap) return false;
    r.words(idc::link_state, link_state_text(station_value, *softap));
    return true;
}

// Automatic channel selection (0) is shown as the list of allowed channels.
bool read_channel(Reader& r)
{
    Value v = r.ask("AT+CHL=?\r\n", shape::channel);
    if (!v) return false;
    if (v->front() != '0') {
        if (Value channel = behind_comma(*v, 1)) r.text(idc::channel_list, *channel);
        return true;
    }
    Value mask = r.ask("AT+CHLL=?\r\n", shape::hex_mask);
    if (!mask) return false;
    r.text(idc::channel_list, channel_list(*mask));
    return true;
}

bool read_chain(Reader& r)
{
    return r.whole("AT+WPRT=?\r\n", shape::number, idc::wifi_mode) &&
           r.whole("AT+ATM=?\r\n", shape::number, idc::reconnect_mode) && read_auto_work(r) &&
           read_link_state(r) && read_channel(r) && r.whole("AT+SSID=?\r\n", shape::text, idc::sta_ssid) &&
           r.behind("AT+KEY=?\r\n", shape::key, idc::sta_password, 2) &&
           r.behind("AT+BSSID=?\r\n", shape::bssid, idc::bssid, 1, "") &&
           r.whole("AT+APSSID=?\r\n", shape::text, idc::ap_ssid) &&
           r.behind("AT+APKEY=?\r\n", shape::key, idc::ap_password, 2) &&
           r.whole("AT+APENCRY=?\r\n", shape::number, idc::ap_encryption) &&
           r.behind("AT+APCHL=?\r\n", shape::channel, idc::ap_channel, 1, "0");
}

// The first text the window cannot show whole.
const Text* first_cut(const ModuleReading& reading)
{
    for (const PanelValue& v : reading)
        if (!v.is_check && showable_prefix(v.text).size() != v.text.size()) return field_label(v.id);
    return nullptr;
}
}  // namespace

ChainResult read_module_conf(const AtSettings& with, ModuleReading& reading)
{
    reading.clear();
    ChainResult r = run_at_chain(with, text_read_done, [&reading](AtChain& chain) {
        Reader reader(chain, reading);
        read_chain(reader);
    });
    if (r.outcome == ChainResult::Outcome::done)
        r.field = first_cut(reading);
    else
        reading.clear();
    return r;
}

void show_reading(Window& window, const ModuleReading& reading, ReadingText texts)
{
    for (const PanelValue& v : reading) {
        if (v.is_check)
            window.set_check(v.id, v.ticked ? BST_CHECKED : 0);
        else if (v.words)
            window.set_text(v.id, *v.words);
        else
            window.set_text(v.id, texts == ReadingText::whole ? std::string_view(v.text) : showable_prefix(v.text));
    }
}

void show_chain_status(Window& window, const ChainResult& r)
{
    if (r.outcome != ChainResult::Outcome::no_port) window.set_text(idc::status, chain_status_text(r));
}

int load_w60x_conf(Window& window, const AtSettings& with)
{
    ModuleReading reading;
    ChainResult r = read_module_conf(with, reading);
    show_reading(window, reading);
    show_chain_status(window, r);
    return r.outcome == ChainResult::Outcome::no_port ? -1 : 0;
}
