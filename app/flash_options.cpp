/*
 * Turns the flash command line into a FlashOptions and checks each value as it is read. The parser
 * walks the arguments with getopt_long, hands every option but help to one setter, and tests the
 * rules that span several options only after the walk. A refused line can leave the options partly
 * filled, so they are good for use only when the result is Parsed::run.
 */
#include "app/flash_options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/port_arg.h"
#include "upgrade/bootloader_commands.h"

namespace {

// Numbering starts at 1 and must follow the order of the table below: the message for a bad value
// finds the option's name at c - 1, so opt_baud, 6, reads entry 5, "baud". The values must also
// stay clear of '?' and ':', which getopt returns for errors.
enum FlashOption { opt_port = 1, opt_image, opt_report, opt_reset, opt_erase, opt_baud, opt_console, opt_sync, opt_help, opt_no_image_check };

// Indexed by FlashOption - 1.
const option flash_options[] = {
    {"port", required_argument, nullptr, opt_port},
    {"image", required_argument, nullptr, opt_image},
    {"report", required_argument, nullptr, opt_report},
    {"reset", required_argument, nullptr, opt_reset},
    {"erase", no_argument, nullptr, opt_erase},
    {"baud", required_argument, nullptr, opt_baud},
    {"console-baud", required_argument, nullptr, opt_console},
    {"sync-timeout", required_argument, nullptr, opt_sync},
    {"help", no_argument, nullptr, opt_help},
    {"no-image-check", no_argument, nullptr, opt_no_image_check},
    {nullptr, 0, nullptr, 0},
};

void say(const std::string& text)
{
    std::fprintf(stderr, "quellport flash: %s\n", text.c_str());
}

// Only a rate the bootloader has a rate packet for: with any other the
// bootloader stays at 115200 while the port changes, and every block fails.
bool parse_download_rate(const char* text, int& rate)
{
    return parse_int(text, 1, 4000000, rate) && has_rate_packet(rate);
}

bool parse_reset(const char* text, ResetMode& mode)
{
    static const struct {
        const char* name;
        ResetMode mode;
    } modes[] = {{"at", ResetMode::at}, {"esp", ResetMode::esp}, {"rtthread", ResetMode::rtthread}, {"rts", ResetMode::lines}};
    for (const auto& m : modes) {
        if (std::strcmp(text, m.name) == 0) {
            mode = m.mode;
            return true;
        }
    }
    return false;
}

// One option's value into o; false when it is refused.
bool take_option(int c, const char* value, FlashOptions& o)
{
    // A repeated option overwrites its earlier value, while each --port adds one. Options without
    // an argument arrive with a null value and must return true, because the caller's refusal
    // message prints that value.
    switch (c) {
    case opt_port: o.ports.emplace_back(value); return true;
    case opt_image: o.image = value; return true;
    case opt_report: o.report = value; return true;
    case opt_reset: return parse_reset(value, o.reset);
    case opt_erase: o.erase = true; return true;
    case opt_baud: return parse_download_rate(value, o.baud);
    case opt_console: return parse_int(value, 1, 4000000, o.console_baud);
    case opt_sync: return parse_int(value, 1, 86400, o.sync_timeout_s);
    case opt_no_image_check: o.no_image_check = true; return true;
    }
    return false;
}

}  // namespace

bool FlashOptions::many() const
{
    return ports.size() > 1 || (ports.size() == 1 && ports[0] == "all") || !report.empty();
}

Parsed parse_flash_options(int argc, char** argv, FlashOptions& o)
{
    // Zero makes glibc's getopt start afresh, even after an earlier parse in the same process.
    optind = 0;
    opterr = 1;
    bool help = false;
    for (int c; (c = getopt_long(argc, argv, "", flash_options, nullptr)) != -1;) {
        if (c == opt_help) {
            // The walk goes on after --help, so a bad option behind it is still refused; help does
            // win over missing ports or image.
            help = true;
            continue;
        }
        if (c == '?' || c == ':') return Parsed::refused;
        if (!take_option(c, optarg, o)) {
            say(std::string("bad value for --") + flash_options[c - 1].name + ": " + optarg);
            return Parsed::refused;
        }
    }
    if (help) return Parsed::help;
    if (optind < argc) {
        say(std::string("unexpected argument: ") + argv[optind]);
        return Parsed::refused;
    }
    if (o.ports.empty() || o.image.empty()) {
        say("--port and --image are required (see --help)");
        return Parsed::refused;
    }
    // "all" twice is refused too, since the list then holds two entries.
    if (std::find(o.ports.begin(), o.ports.end(), "all") != o.ports.end() && o.ports.size() > 1) {
        say("--port all names every adapter; give no other --port with it");
        return Parsed::refused;
    }
    return Parsed::run;
}
