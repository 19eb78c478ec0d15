// The text a module prints on its console: the boot banner and log lines
// like those of a running W600/W800 application.
#pragma once

#include "sim/simulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qpsim {

// "image: N bytes, crc32 XXXXXXXX, magic 9F FF FF A0 found|missing", or
// "image: none" for an empty flash; no line end.
std::string image_summary(const std::vector<uint8_t>& image);
// Everything printed from the end of the bootloader window to the first
// prompt or log line: on a W600 the secboot line first, then the firmware's
// own banner with the image summary.
std::string firmware_banner(const Options& options, const std::string& image_line);
std::string rtthread_logo();
// Log line number n, with CR LF: one line in ten holds an error or warning
// keyword (mixed case), some carry colour codes.
std::string log_line(uint64_t n);

} // namespace qpsim
