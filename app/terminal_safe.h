// What a module sent, made safe to print on the user's terminal. The
// headless commands show the module's answers, its console lines and its
// words quoted in a status text; none of it may move the cursor, clear the
// screen, set the window's title or begin a line of its own that reads like
// the tool's verdict on a port.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class Backslash { kept, doubled };

// bytes with every byte that is no shown character as \xNN: the C0
// controls (ESC, BEL, backspace, tab, CR and LF too), DEL, the C1 controls
// whether they come as single bytes or as UTF-8, and every byte that is no
// part of well-formed UTF-8. Well-formed UTF-8 text, Chinese included,
// stays as it is. With Backslash::doubled a backslash becomes "\\", so that
// the text reads back unambiguously (the values of "conf --read").
std::string terminal_safe(std::string_view bytes, Backslash backslash = Backslash::kept);

// A line of the module's own text as the headless commands show it: "< "
// and the line made safe. No line of the tool's own begins so, and behind a
// port's name ("COM102: < ok") it cannot pass for the port's verdict
// ("COM102: ok (0.1 s)").
std::string module_line(std::string_view line);

// The module's console bytes, as they come in pieces, cut into lines: LF
// ends a line, CR is dropped (as the console view drops it), empty lines
// are left out, and the rest of a line longer than max_line bytes is cut.
class ModuleLines {
public:
    explicit ModuleLines(std::size_t max_line) : max_line_(max_line) {}

    // The lines that bytes complete, as the module sent them.
    std::vector<std::string> feed(std::string_view bytes);
    // The line begun and never ended, once the module has nothing more to
    // say; none when no byte waits.
    std::optional<std::string> rest();

private:
    std::size_t max_line_;
    std::string pending_;
};
