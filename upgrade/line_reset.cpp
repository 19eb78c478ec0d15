#include "upgrade/line_reset.h"

#include <chrono>

#include "serial/bootloader_port.h"

namespace {

using namespace std::chrono_literals;

// Long enough for the chip to see the reset and the boot pin, short
// enough not to miss the bootloader's first prompts.
constexpr auto reset_step = 50ms;
constexpr int reset_step_ms = static_cast<int>(reset_step.count());

class BootloaderLines : public ModemLines {
public:
    int set_dtr(int on) override { return uart_set_dtr(on); }
    int set_rts(int on) override { return uart_set_rts(on); }
    void pause_ms(int ms) override { delay_ms(ms); }
};

}  // namespace

ModemLines& bootloader_lines()
{
    static BootloaderLines lines;
    return lines;
}

int reset_by_lines(ModemLines& lines)
{
    if (lines.set_dtr(0) != 0 || lines.set_rts(1) != 0) return -1;
    lines.pause_ms(reset_step_ms);
    if (lines.set_dtr(1) != 0 || lines.set_rts(0) != 0) return -1;
    lines.pause_ms(reset_step_ms);
    return lines.set_dtr(0) != 0 ? -1 : 0;
}
