// The options of "quellport flash", for both of its front ends: the one-port
// download and the many-port run, which hands the download's own options
// on to each port's run unchanged. "--events" is not for users: the
// many-port run asks each port's run for its events with it.
#pragma once

#include <getopt.h>

enum FlashOption { opt_port = 1, opt_image, opt_report, opt_reset, opt_erase, opt_baud, opt_console, opt_sync, opt_help, opt_events, opt_no_image_check };

// Indexed by FlashOption - 1.
inline const option flash_options[] = {
    {"port", required_argument, nullptr, opt_port},
    {"image", required_argument, nullptr, opt_image},
    {"report", required_argument, nullptr, opt_report},
    {"reset", required_argument, nullptr, opt_reset},
    {"erase", no_argument, nullptr, opt_erase},
    {"baud", required_argument, nullptr, opt_baud},
    {"console-baud", required_argument, nullptr, opt_console},
    {"sync-timeout", required_argument, nullptr, opt_sync},
    {"help", no_argument, nullptr, opt_help},
    {"events", no_argument, nullptr, opt_events},
    {"no-image-check", no_argument, nullptr, opt_no_image_check},
    {nullptr, 0, nullptr, 0},
};
