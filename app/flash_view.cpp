/*
 * Shows a many-port run on a stream in one of two ways, chosen when the view is built. In place,
 * refresh redraws a block of one line per module, while event and finished print nothing;
 * otherwise those two print lines and refresh does nothing. The redraw moves the cursor up by the
 * number of modules, so the list must keep its length between calls and nothing else may print
 * below the block. print_summary stands apart from the view and writes the closing table.
 */
#include "app/flash_view.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/terminal_safe.h"

namespace {

using namespace std::chrono_literals;

// Often enough to follow a download, seldom enough to cost nothing.
constexpr auto redraw_interval = 100ms;
constexpr int default_columns = 80;

// Cuts text to width bytes without splitting a UTF-8 character.
std::string fit(std::string text, std::size_t width)
{
    // Steps back while the first byte cut off is a continuation byte (10xxxxxx). For the bytes 61
    // C3 A9 and width 2, the cut would fall before A9, so it moves to 1 and leaves 61 alone.
    if (text.size() <= width) return text;
    std::size_t end = width;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

std::size_t port_width(const std::vector<FlashModule>& modules)
{
    // At least the length of the heading PORT.
    std::size_t width = 4;
    for (const FlashModule& m : modules) width = std::max(width, m.port.size());
    return width;
}

}  // namespace

const char* outcome_name(ModuleOutcome outcome)
{
    switch (outcome) {
    case ModuleOutcome::running: return "running";
    case ModuleOutcome::ok: return "ok";
    case ModuleOutcome::reset_by_hand: return "written, reset by hand";
    case ModuleOutcome::not_seen: return "written, not seen starting";
    case ModuleOutcome::failed: return "failed";
    case ModuleOutcome::stopped: return "stopped";
    }
    return "";
}

FlashView::FlashView(std::FILE* out, bool in_place, int rows, int columns)
    : out_(out), in_place_(in_place && rows > 0), columns_(columns > 0 ? columns : default_columns)
{
}

FlashView FlashView::for_stream(std::FILE* out, std::size_t ports)
{
    int fd = fileno(out);
    if (isatty(fd) != 1) return FlashView(out, false, 0, 0);
    winsize size{};
    int rows = 0, columns = 0;
    if (ioctl(fd, TIOCGWINSZ, &size) == 0) rows = size.ws_row, columns = size.ws_col;
    // A terminal that does not tell its size is taken as large enough.
    bool fits = rows == 0 || ports < static_cast<std::size_t>(rows);
    // An unknown size (0 rows) is passed on as 1, because the constructor refuses to draw in place
    // with 0 rows.
    return FlashView(out, fits, fits ? std::max(rows, 1) : 0, columns);
}

void FlashView::begin(const std::vector<FlashModule>& modules)
{
    refresh(modules, true);
}

void FlashView::event(const FlashModule& module, std::string_view line)
{
    if (in_place_ || line.empty()) return;
    std::fprintf(out_, "%s: %s\n", module.port.c_str(), terminal_safe(line).c_str());
    std::fflush(out_);
}

void FlashView::finished(const FlashModule& module)
{
    if (in_place_) return;
    if (is_written(module.outcome))
        std::fprintf(out_, "%s: %s (%.1f s)\n", module.port.c_str(), outcome_name(module.outcome), module.seconds);
    else
        std::fprintf(out_, "%s: %s: %s\n", module.port.c_str(), outcome_name(module.outcome),
                     terminal_safe(module.reason).c_str());
    std::fflush(out_);
}

std::string FlashView::port_line(const FlashModule& m, std::size_t width) const
{
    const char* phase = m.outcome == ModuleOutcome::running ? phase_name(m.status.phase) : outcome_name(m.outcome);
    char text[512];
    if (!m.activity.empty()) {
        // The activity word gives way to the outcome once the module is no longer running.
        const char* doing = m.outcome == ModuleOutcome::running ? m.activity.c_str() : phase;
        std::snprintf(text, sizeof text, "%-*s  %-7s %s", static_cast<int>(width), m.port.c_str(), doing,
                      m.status.mac.c_str());
        // One column less than the terminal has, so that the line does not wrap; a wrapped line
        // would take two rows and the next redraw would start too low.
        return fit(text, static_cast<std::size_t>(columns_ - 1));
    }
    int n = std::snprintf(text, sizeof text, "%-*s  %-7s %3d%%", static_cast<int>(width), m.port.c_str(), phase,
                          m.status.percent);
    // snprintf returns the length the whole text would have had, so a cut text can give n beyond
    // the buffer; the test keeps the offset and the remaining size valid.
    if (m.status.bytes_per_second > 0 && n > 0 && static_cast<std::size_t>(n) < sizeof text)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "  %6.1f kB/s", m.status.bytes_per_second / 1000);
    return fit(text, static_cast<std::size_t>(columns_ - 1));
}

void FlashView::refresh(const std::vector<FlashModule>& modules, bool force)
{
    if (!in_place_) return;
    auto now = std::chrono::steady_clock::now();
    // A skipped redraw is not made up for later, so a last state that must be seen needs force.
    if (!force && now - last_draw_ < redraw_interval) return;
    last_draw_ = now;
    // Back to the first port line; on the first draw there is no block to go back over.
    if (drawn_) std::fprintf(out_, "\x1b[%zuA", modules.size());
    std::size_t width = port_width(modules);
    for (const FlashModule& m : modules) std::fprintf(out_, "\r\x1b[2K%s\n", port_line(m, width).c_str());
    std::fflush(out_);
    drawn_ = true;
}

int print_summary(std::FILE* out, const std::vector<FlashModule>& modules, const char* done_word)
{
    int width = static_cast<int>(port_width(modules));
    // The length of the heading OUTCOME; longer outcome names widen the column, up to 26 for
    // "written, not seen starting".
    int outcome_width = 7;
    for (const FlashModule& m : modules)
        outcome_width = std::max(outcome_width, static_cast<int>(std::strlen(outcome_name(m.outcome))));
    std::fprintf(out, "%-*s  %-17s  %-*s  %7s  %s\n", width, "PORT", "MAC", outcome_width, "OUTCOME", "TIME", "REASON");
    int written = 0;
    for (const FlashModule& m : modules) {
        // Modules to be reset by hand or not seen starting count as written too.
        if (is_written(m.outcome)) ++written;
        std::fprintf(out, "%-*s  %-17s  %-*s  %5.1f s%s%s\n", width, m.port.c_str(),
                     m.status.mac.empty() ? "-" : m.status.mac.c_str(), outcome_width, outcome_name(m.outcome), m.seconds,
                     m.reason.empty() ? "" : "  ", terminal_safe(m.reason).c_str());
    }
    std::fprintf(out, "%d of %zu modules %s\n", written, modules.size(), done_word);
    // ferror also catches a write that failed before this flush. EIO stands in when errno is 0, so
    // that a failure never returns the 0 of success.
    if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
    return errno != 0 ? errno : EIO;
}
