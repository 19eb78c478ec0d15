// Reading the module's configuration into the status panel: a fixed chain of
// queries, each answer taken apart into its fields.
#include <optional>
#include <string>
#include <string_view>

#include "atconf/module_conf.h"
#include "atconf/reply_fields.h"
#include "core/control_ids.h"

namespace {
using Value = std::optional<std::string_view>;

// One query; the value of its answer, none when it failed (the chain stops)
// or came without one (nothing is set, the chain goes on).
struct Query {
    bool ok;
    const char* at;  // the "+OK" of the answer
    Value value() const { return answer_value(at); }
};

Query ask(AtChain& chain, const char* command)
{
    char* ok = nullptr;
    bool answered = chain.exchange(command, &ok);
    return {answered, ok};
}

// A query whose whole value goes into one field.
bool read_whole(Window& w, AtChain& chain, const char* command, int field)
{
    Query q = ask(chain, command);
    if (!q.ok) return false;
    if (Value v = q.value()) w.set_text(field, *v);
    return true;
}

// A query whose value behind its comma-th comma goes into field; without
// that comma the field gets missing_comma, or keeps its text when there is
// none.
bool read_behind_comma(Window& w, AtChain& chain, const char* command, int field, int comma,
                       std::optional<std::string_view> missing_comma = std::nullopt)
{
    Query q = ask(chain, command);
    if (!q.ok) return false;
    Value v = q.value();
    if (!v) return true;
    if (Value behind = behind_comma(*v, comma))
        w.set_text(field, *behind);
    else if (missing_comma)
        w.set_text(field, *missing_comma);
    return true;
}

// Field 3 is the address of a client, the time-out of a TCP server, and
// shown nowhere for a UDP server.
bool read_auto_work(Window& w, AtChain& chain)
{
    Query q = ask(chain, "AT+ATRM=?\r\n");
    if (!q.ok) return false;
    AutoWork a = parse_auto_work(from_value_position(q.at));
    if (a.has_udp) w.set_check(idc::auto_udp, a.udp ? 1 : 0);
    if (a.has_server) w.set_check(idc::auto_server, a.server ? 1 : 0);
    if (a.address_or_timeout) {
        if (!a.server)
            w.set_text(idc::auto_address, *a.address_or_timeout);
        else if (!a.udp)
            w.set_text(idc::auto_timeout, *a.address_or_timeout);
    }
    if (a.port) w.set_text(idc::auto_port, *a.port);
    return true;
}

// The text is shown only once both halves have come.
bool read_link_state(Window& w, AtChain& chain)
{
    Query station = ask(chain, "AT+LKSTT=?\r\n");
    if (!station.ok) return false;
    std::string station_value(station.value().value_or(""));
    bool has_station = station.value().has_value();
    Query softap = ask(chain, "AT+APLKSTT=?\r\n");
    if (!softap.ok) return false;
    Value softap_value = softap.value();
    if (has_station && softap_value) w.set_text(idc::link_state, link_state_text(station_value, *softap_value));
    return true;
}

// Automatic channel selection (0) is shown as the list of allowed channels.
bool read_channel(Window& w, AtChain& chain)
{
    Query q = ask(chain, "AT+CHL=?\r\n");
    if (!q.ok) return false;
    Value v = q.value();
    if (!v || v->empty()) return true;
    if (v->front() != '0') {
        if (Value channel = behind_comma(*v, 1)) w.set_text(idc::channel_list, *channel);
        return true;
    }
    Query mask = ask(chain, "AT+CHLL=?\r\n");
    if (!mask.ok) return false;
    if (Value m = mask.value()) w.set_text(idc::channel_list, channel_list(*m));
    return true;
}

void read_chain(Window& w, AtChain& chain)
{
    bool ok = read_whole(w, chain, "AT+WPRT=?\r\n", idc::wifi_mode) &&
              read_whole(w, chain, "AT+ATM=?\r\n", idc::reconnect_mode) && read_auto_work(w, chain) &&
              read_link_state(w, chain) && read_channel(w, chain) &&
              read_whole(w, chain, "AT+SSID=?\r\n", idc::sta_ssid) &&
              read_behind_comma(w, chain, "AT+KEY=?\r\n", idc::sta_password, 2) &&
              read_behind_comma(w, chain, "AT+BSSID=?\r\n", idc::bssid, 1, "") &&
              read_whole(w, chain, "AT+APSSID=?\r\n", idc::ap_ssid) &&
              read_behind_comma(w, chain, "AT+APKEY=?\r\n", idc::ap_password, 2) &&
              read_whole(w, chain, "AT+APENCRY=?\r\n", idc::ap_encryption) &&
              read_behind_comma(w, chain, "AT+APCHL=?\r\n", idc::ap_channel, 1, "0");
    if (ok) w.set_text(idc::status, "读取成功!");
}
}  // namespace

ChainResult read_module_conf(Window& window)
{
    return run_at_chain(window, [&window](AtChain& chain) { read_chain(window, chain); });
}

int load_w60x_conf(Window& window)
{
    return read_module_conf(window).outcome == ChainResult::Outcome::no_port ? -1 : 0;
}
