#include "upgrade/module_watch.h"

#include <chrono>

#include "upgrade/bootloader_commands.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// An application that has just started prints its banner within this; a
// bootloader prompts many times in it.
constexpr auto listen_bound = 1500ms;
// An AT firmware or a shell answers "AT" within this, also one whose
// banner is still on its way.
constexpr auto answer_bound = 1500ms;
constexpr std::string_view shell_prompt = "msh />";
constexpr std::size_t tail_size = 8;

bool printable(unsigned char byte)
{
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t';
}

// Reads until the signs decide or until the deadline; false when the stop
// or a failed port ended the listen.
bool listen(BootloaderPort& port, ModuleSigns& signs, steady_clock::time_point deadline)
{
    unsigned char buffer[256];
    while (!signs.application() && !signs.prompting()) {
        const int got = port.blocking_read(buffer, sizeof buffer, deadline);
        if (got == uart_silent) return true;
        if (got <= 0) return false;
        signs.take(buffer, got);
    }
    return true;
}

ModuleState judged(const ModuleSigns& signs)
{
    if (signs.application()) return ModuleState::running;
    return signs.prompting() ? ModuleState::in_bootloader : ModuleState::not_seen;
}

}  // namespace

void ModuleSigns::take(const unsigned char* bytes, int n)
{
    for (int i = 0; i < n; ++i) {
        const unsigned char byte = bytes[i];
        prompts_ = is_prompt(byte) ? prompts_ + 1 : 0;
        tail_.push_back(static_cast<char>(byte));
        if (tail_.size() > tail_size) tail_.erase(0, tail_.size() - tail_size);
        if (tail_.find(shell_prompt) != std::string::npos) application_ = true;
        if (byte == '\r' || byte == '\n') {
            if (line_start_ && line_clean_ && line_.size() >= 2) application_ = true;
            line_.clear();
            line_start_ = true;
            line_clean_ = true;
            continue;
        }
        if (!printable(byte)) line_clean_ = false;
        if (line_.size() < 2) line_.push_back(static_cast<char>(byte));
    }
}

ModuleState watch_module(BootloaderPort& port, int console_rate, bool banner_due)
{
    if (port.speed() != console_rate && port.set_speed(console_rate) != uart_ok) return ModuleState::not_seen;
    if (banner_due) {
        ModuleSigns signs;
        if (!listen(port, signs, steady_clock::now() + listen_bound)) return ModuleState::not_seen;
        if (signs.application() || signs.prompting()) return judged(signs);
    }
    static constexpr unsigned char at[] = {'A', 'T', '\r', '\n'};
    if (port.write(at, sizeof at) != static_cast<int>(sizeof at)) return ModuleState::not_seen;
    ModuleSigns answer;
    if (!listen(port, answer, steady_clock::now() + answer_bound)) return ModuleState::not_seen;
    return judged(answer);
}

ResetAdvice advice_of(std::string_view words)
{
    if (words.find(shell_prompt) != std::string_view::npos) return ResetAdvice::rtthread;
    if (words.find("+OK") != std::string_view::npos || words.find("+ERR") != std::string_view::npos)
        return ResetAdvice::at;
    if (words.find("ERROR") != std::string_view::npos) return ResetAdvice::esp;
    return ResetAdvice::none;
}
