// The AT firmware's configuration: each setting's running value, the value
// saved in flash, its factory value and what values it accepts.
#pragma once

#include <map>
#include <string>

namespace qpsim {

class AtConfig {
public:
    AtConfig();

    // Upper-case name without "AT+"; "at+ssid" and "SSID" are the same.
    static std::string normalise(const std::string& name);

    bool known(const std::string& name) const;
    bool writable(const std::string& name) const;
    // Whether the firmware accepts value for the setting (a format check as
    // the firmware does it, not a check of meaning).
    bool valid(const std::string& name, const std::string& value) const;

    // The answer to a query: a stored value, or a state computed from them.
    std::string query(const std::string& name, const std::string& mac) const;
    std::string saved(const std::string& name) const;
    void set(const std::string& name, const std::string& value, bool persist);

    // At a restart: factory values if a factory reset is pending, then the
    // saved values become the running ones.
    void restart();
    void request_factory_reset() { factory_pending_ = true; }

private:
    enum class Kind { number, text, hex_mask, commas, readonly };
    struct Entry {
        Kind kind;
        std::string factory;
        int max = 0;        // number: the largest value; commas: the least number of commas
        std::string running;
        std::string stored;
    };

    const Entry* find(const std::string& name) const;
    bool station_linked() const;
    bool softap_up() const;

    std::map<std::string, Entry> entries_;
    bool factory_pending_ = false;
};

} // namespace qpsim
