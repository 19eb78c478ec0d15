/*
 * Keeps a table of AT settings keyed by upper-case name, each entry with its format rule and its
 * factory, running and stored values. The constructor fills the table, and lookups normalise the
 * name first, so callers may pass it in either case, with or without the AT+ prefix. set changes
 * the running value and, when asked, the stored one; restart copies the stored values back over
 * the running ones. set does not call valid, so a caller that wants the format check makes it
 * first. Link states are worked out from the running values at each query.
 */
#include "sim/at_config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace qpsim {

namespace {

constexpr size_t max_value_length = 256;
constexpr long max_channel_mask = 0x3fff; // channels 1 to 14

// Nine digits at most, so the largest number is 999999999 and atol in valid cannot overflow even a
// 32-bit long. Empty text and a sign are refused, so "-1" never reaches the comparison.
bool all_digits(const std::string& text)
{
    return !text.empty() && text.size() <= 9
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A "0x" prefix fails here, as x is no hex digit.
bool all_hex(const std::string& text)
{
    return !text.empty() && text.size() <= 8
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

} // namespace

AtConfig::AtConfig()
{
    // The initialiser follows the member order of Entry: kind, factory, max, running, stored.
    // Running and stored both start at the factory value.
    auto add = [this](const char* name, Kind kind, const char* factory, int max) {
        entries_[name] = Entry{kind, factory, max, factory, factory};
    };
    add("WPRT", Kind::number, "0", 3);
    add("ATM", Kind::number, "0", 1);
    add("ATRM", Kind::commas, "0,0,\"192.168.1.100\",8080", 2);
    add("CHL", Kind::text, "0", 0);
    add("CHLL", Kind::hex_mask, "3fff", 0);
    add("SSID", Kind::text, "", 0);
    add("KEY", Kind::commas, "0,0,", 2);
    add("BSSID", Kind::text, "0", 0);
    add("APSSID", Kind::text, "quellport-sim", 0);
    add("APKEY", Kind::commas, "0,0,", 2);
    add("APENCRY", Kind::number, "0", 8);
    add("APCHL", Kind::text, "0", 0);
    // These entries make the names known; their values stay empty because set refuses them, and
    // query answers for them before it looks in the table.
    add("LKSTT", Kind::readonly, "", 0);
    add("APLKSTT", Kind::readonly, "", 0);
    add("QMAC", Kind::readonly, "", 0);
    add("QVER", Kind::readonly, "", 0);
}

std::string AtConfig::normalise(const std::string& name)
{
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Runs after the upper-casing, so that "at+" is caught too. One prefix is removed; blanks are
    // kept and make the name unknown.
    if (upper.rfind("AT+", 0) == 0)
        upper.erase(0, 3);
    return upper;
}

const AtConfig::Entry* AtConfig::find(const std::string& name) const
{
    auto it = entries_.find(normalise(name));
    return it == entries_.end() ? nullptr : &it->second;
}

bool AtConfig::known(const std::string& name) const
{
    return find(name) != nullptr;
}

bool AtConfig::writable(const std::string& name) const
{
    const Entry* entry = find(name);
    return entry && entry->kind != Kind::readonly;
}

bool AtConfig::valid(const std::string& name, const std::string& value) const
{
    const Entry* entry = find(name);
    if (!entry || value.size() > max_value_length)
        return false;
    switch (entry->kind) {
    case Kind::number:
        // The limit is compared as a number: with a maximum of 3, "3" and "003" pass and "4" does
        // not.
        return all_digits(value) && std::atol(value.c_str()) <= entry->max;
    case Kind::hex_mask:
        // "3fff" is the largest mask accepted; "4000" has a bit above channel 14 and is refused.
        return all_hex(value) && std::strtol(value.c_str(), nullptr, 16) <= max_channel_mask;
    case Kind::commas:
        // Extra commas are allowed, since the last field may contain them: KEY needs two, so
        // "0,0,a,b" passes and "0,0" does not.
        return std::count(value.begin(), value.end(), ',') >= entry->max;
    case Kind::text:
        return true;
    case Kind::readonly:
        return false;
    }
    return false;
}

bool AtConfig::station_linked() const
{
    // at throws for a missing name, so WPRT and SSID must stay in the constructor's table. A value
    // set without persist counts here at once.
    const std::string& mode = entries_.at("WPRT").running;
    return (mode == "0" || mode == "3") && !entries_.at("SSID").running.empty();
}

bool AtConfig::softap_up() const
{
    const std::string& mode = entries_.at("WPRT").running;
    // Mode 3 satisfies this test and the one in station_linked, so both links can be up together.
    return (mode == "2" || mode == "3") && !entries_.at("APSSID").running.empty();
}

std::string AtConfig::query(const std::string& name, const std::string& mac) const
{
    const std::string key = normalise(name);
    if (key == "LKSTT")
        return station_linked()
            ? "1,\"192.168.1.101\",\"255.255.255.0\",\"192.168.1.1\",\"192.168.1.1\",\"0.0.0.0\""
            : "0";
    if (key == "APLKSTT")
        return softap_up()
            ? "1,\"192.168.4.1\",\"255.255.255.0\",\"192.168.4.1\",\"192.168.4.1\",\"0.0.0.0\""
            : "0";
    if (key == "QMAC")
        return mac;
    if (key == "QVER")
        return "S1.0.0,quellport-sim";
    const Entry* entry = find(key);
    // An unknown name gives the same empty string as an empty setting; known tells the two apart.
    return entry ? entry->running : std::string();
}

std::string AtConfig::saved(const std::string& name) const
{
    const Entry* entry = find(name);
    return entry ? entry->stored : std::string();
}

void AtConfig::set(const std::string& name, const std::string& value, bool persist)
{
    auto it = entries_.find(normalise(name));
    if (it == entries_.end() || it->second.kind == Kind::readonly)
        return;
    // The firmware shows a channel mask in lower-case hex without zeros in front.
    std::string stored = value;
    // "00FF" is kept as "ff". Text that is not hex is stored unchanged. At most eight digits come
    // out, which fits the buffer.
    if (it->second.kind == Kind::hex_mask && all_hex(value)) {
        char text[16];
        std::snprintf(text, sizeof text, "%lx", std::strtoul(value.c_str(), nullptr, 16));
        stored = text;
    }
    it->second.running = stored;
    if (persist)
        it->second.stored = stored;
}

void AtConfig::restart()
{
    for (auto& [name, entry] : entries_) {
        // A pending reset also discards values persisted after it was requested, because the
        // factory value replaces stored before stored becomes running.
        if (factory_pending_)
            entry.stored = entry.factory;
        entry.running = entry.stored;
    }
    // Cleared only after the loop, since each entry tests it.
    factory_pending_ = false;
}

} // namespace qpsim
