// The options of "quellport conf" and "quellport at", for both of their
// front ends: the run on one port and the many-port run, which hands the
// options on to each port's run. "--events" is not for users: the
// many-port run asks each port's run for its lines with it.
#pragma once

#include <getopt.h>

enum ConfOption {
    opt_port = 1,
    opt_baud,
    opt_help,
    opt_restart_wait,
    opt_events,
    opt_report,
    opt_read,
    opt_write,
    opt_reset,
};

// conf: all; at: all but the actions.
inline const option conf_options[] = {
    {"port", required_argument, nullptr, opt_port},
    {"baud", required_argument, nullptr, opt_baud},
    {"help", no_argument, nullptr, opt_help},
    {"restart-wait", required_argument, nullptr, opt_restart_wait},
    {"events", no_argument, nullptr, opt_events},
    {"report", required_argument, nullptr, opt_report},
    {"read", no_argument, nullptr, opt_read},
    {"write", no_argument, nullptr, opt_write},
    {"factory-reset", no_argument, nullptr, opt_reset},
    {nullptr, 0, nullptr, 0},
};
inline const option at_options[] = {
    {"port", required_argument, nullptr, opt_port},
    {"baud", required_argument, nullptr, opt_baud},
    {"help", no_argument, nullptr, opt_help},
    {"restart-wait", required_argument, nullptr, opt_restart_wait},
    {"events", no_argument, nullptr, opt_events},
    {"report", required_argument, nullptr, opt_report},
    {nullptr, 0, nullptr, 0},
};
