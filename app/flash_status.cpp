#include "app/flash_status.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "upgrade/upgrade_texts.h"

namespace {

// The single-port run's own lines, and the mark of a message box.
constexpr std::string_view own_head = "quellport flash: ";
constexpr std::string_view failed_head = "failed: ";
constexpr std::string_view box_head = "error: ";

bool starts_with(std::string_view text, std::string_view head)
{
    return text.substr(0, head.size()) == head;
}

void take_progress(ModuleStatus& s, int percent, long long image_size, std::chrono::steady_clock::time_point now)
{
    s.phase = FlashPhase::send;
    s.percent = percent;
    double seconds = std::chrono::duration<double>(now - s.sending_since).count();
    if (seconds > 0) s.bytes_per_second = static_cast<double>(image_size) * percent / 100 / seconds;
}

void take_status(ModuleStatus& s, std::string_view line, long long image_size, std::chrono::steady_clock::time_point now)
{
    s.last = std::string(line);
    const int percent = progress_percent(s.last.c_str());
    if (percent >= 0 && percent <= 100) {
        take_progress(s, percent, image_size, now);
    } else if (line == text_waiting || line == text_sync_hint || starts_with(line, text_synced)) {
        s.phase = FlashPhase::sync;
    } else if (line == text_erasing_2m || line == text_erasing_secboot || line == text_erasing_flash) {
        s.phase = FlashPhase::erase;
    } else if (line == text_sending) {
        s.phase = FlashPhase::send;
        s.sending_since = now;
    } else if (line == text_done || line == text_done_reset_by_hand) {
        s.phase = FlashPhase::done;
        s.percent = 100;
        s.written = true;
    }
}

}  // namespace

bool is_mac_line(std::string_view line)
{
    if (line.size() != 17) return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        bool ok = i % 3 == 2 ? line[i] == '-' : std::isxdigit(static_cast<unsigned char>(line[i])) != 0;
        if (!ok) return false;
    }
    return true;
}

void take_line(ModuleStatus& s, std::string_view line, long long image_size, std::chrono::steady_clock::time_point now)
{
    if (line.empty()) return;
    if (is_mac_line(line)) {
        s.mac = std::string(line);
    } else if (starts_with(line, own_head)) {
        line.remove_prefix(own_head.size());
        if (starts_with(line, failed_head)) line.remove_prefix(failed_head.size());
        s.reason = std::string(line);
    } else if (starts_with(line, box_head)) {
        s.box = std::string(line.substr(box_head.size()));
    } else {
        take_status(s, line, image_size, now);
    }
}

std::string failure_reason(const ModuleStatus& s)
{
    if (!s.reason.empty()) return s.reason;
    if (!s.box.empty()) return s.box;
    return s.last;
}

const char* phase_name(FlashPhase phase)
{
    switch (phase) {
    case FlashPhase::start: return "start";
    case FlashPhase::sync: return "sync";
    case FlashPhase::erase: return "erase";
    case FlashPhase::send: return "send";
    case FlashPhase::done: return "done";
    }
    return "";
}
