#include "upgrade/line_reset.h"

#include <chrono>

#include "serial/bootloader_port.h"

namespace {

using namespace std::chrono_literals;

// Long enough for the chip to see the reset and the boot pin, short
// enough not to miss the bootloader's first prompts.
constexpr auto reset_step = 50ms;
constexpr int reset_step_ms = static_cast<int>(reset_step.count());

}  // namespace

int BootloaderLines::set_dtr(bool on)
{
    return port_.set_dtr(on);
}

int BootloaderLines::set_rts(bool on)
{
    return port_.set_rts(on);
}

void BootloaderLines::pause_ms(int ms)
{
    delay_ms(ms);
}

int reset_by_lines(ModemLines& lines)
{
    if (lines.set_dtr(false) != 0 || lines.set_rts(true) != 0) return -1;
    lines.pause_ms(reset_step_ms);
    if (lines.set_dtr(true) != 0 || lines.set_rts(false) != 0) return -1;
    lines.pause_ms(reset_step_ms);
    return lines.set_dtr(false) != 0 ? -1 : 0;
}
