// What one port's "quellport conf" or "quellport at" run tells the
// many-port front end, a line each on its standard output (--events): the
// module's MAC, each line the run would print, each status text, and its
// verdict. A line is its kind and its fields in a fixed order, "kind
// key=value ...", every byte of a value up to the space, '%', '=' and DEL
// written as %XX; the front end refuses a line that does not parse whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct RunMac {
    std::string address;  // XX-XX-XX-XX-XX-XX
    bool operator==(const RunMac&) const = default;
};
// A line of the run's output (a field read, a reply).
struct RunOutput {
    std::string text;
    bool operator==(const RunOutput&) const = default;
};
struct RunStatus {
    std::string text;
    bool operator==(const RunStatus&) const = default;
};
// The run's end: its exit status, the failing command ("AT+KEY", empty
// for none), the tool's result for it, the module's error code ("-4",
// empty for none), and the reason in the run's words.
struct RunEnd {
    int status = 0;
    std::string command;
    int result = 0;
    std::string module_error;
    std::string reason;
    bool operator==(const RunEnd&) const = default;
};

using RunLine = std::variant<RunMac, RunOutput, RunStatus, RunEnd>;

// The longest line, without its line end.
inline constexpr std::size_t max_run_line = 4096;

std::string run_line(const RunLine& line);
std::optional<RunLine> parse_run_line(std::string_view line);
