// The options of "quellport flash", one table for the run on one port and
// the run on many, parsed once.
#pragma once

#include <string>
#include <vector>

#include "app/language.h"
#include "app/parsed.h"
#include "core/download_rate.h"
#include "upgrade/upgrade.h"

struct FlashOptions {
    std::vector<std::string> ports;  // as given; "all" alone for every USB serial adapter
    std::string image;
    std::string report;
    ResetMode reset = ResetMode::at;
    bool erase = false;
    int baud = default_download_rate;
    int console_baud = 115200;
    int sync_timeout_s = 30;
    bool no_image_check = false;
    Language language = Language::en;

    // More than one port, every USB serial adapter or a report file: the
    // many-port front end runs them.
    bool many() const;
};

// argv[0] is "flash", without --lang. A refusal is said as
// "quellport flash: …" (getopt's own words for an unknown option).
Parsed parse_flash_options(int argc, char** argv, FlashOptions& options);
