// The module's firmware as the serial line sees it: the W60x AT command
// interpreter (also in its ESP-flavoured variant) or the RT-Thread shell.
#pragma once

#include "sim/at_config.h"
#include "sim/module_host.h"
#include "sim/simulator.h"

#include <cstdint>
#include <string>

namespace qpsim {

class FirmwareRunner {
public:
    FirmwareRunner(const Options& options, AtConfig& config, ModuleHost& host);

    // A fresh boot: echo off (the shell always echoes), empty input line,
    // then the banner, whose image line the bootloader side supplies.
    void boot(const std::string& image_line);
    void feed(const uint8_t* data, size_t size, Clock::time_point now);

private:
    void feed_at(uint8_t byte, Clock::time_point now);
    void feed_shell(uint8_t byte);
    bool take_line_end(uint8_t byte);
    void run_at(const std::string& line, Clock::time_point now);
    void run_shell(const std::string& line);
    void restart();
    void reply(const std::string& body, Clock::time_point now);
    void reply_error(int code, Clock::time_point now);
    void send_pieces(const std::string& text, Clock::time_point& at);

    const Options& options_;
    AtConfig& config_;
    ModuleHost& host_;
    std::string line_;
    bool overflow_ = false;
    bool last_was_cr_ = false;
    bool echo_ = false;
    bool restarting_ = false;
};

} // namespace qpsim
