// The events of one port's run as the many-port front end receives them:
// the run ("quellport flash --events") writes one line per event on its
// standard output, the front end parses each line strictly. A line that is
// too long, names an unknown kind or key, lacks a field or holds a value out
// of range is refused whole.
//
// A line is the kind and its fields, every field always, in a fixed order,
// separated by single spaces: "progress percent=40 sent=16384 size=40960".
// Values are decimal numbers, names of [a-z0-9_] or, for the verdict's
// reason, the text with every byte up to the space, '%', '=' and DEL
// written as %XX.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "upgrade/download_events.h"

// The run's last word: its exit status and the reason it printed for a
// failure (empty when written).
struct RunVerdict {
    int status = 0;
    std::string reason;
    bool operator==(const RunVerdict&) const = default;
};

using FlashLine = std::variant<DownloadEvent, RunVerdict>;

// The longest line, without its line end; a reason is cut to fit.
inline constexpr std::size_t max_event_line = 1024;

// An address as the bootloader reported it: XX-XX-XX-XX-XX-XX.
std::string mac_address_text(const std::array<std::uint8_t, 6>& address);

// The line of one event, without the line end.
std::string event_line(const FlashLine& line);
// The event of a line (without its line end), none when it is malformed.
std::optional<FlashLine> parse_event_line(std::string_view line);
