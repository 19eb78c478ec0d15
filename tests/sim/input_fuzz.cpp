// Arbitrary bytes from the tool into the simulated firmware and bootloader:
// neither may read out of bounds or hang, whatever arrives.
#include "sim/at_config.h"
#include "sim/bootloader.h"
#include "sim/firmware.h"

#include <cstddef>
#include <cstdint>

namespace {

// Collects what the module would send; it has no line behind it.
class NullHost : public qpsim::ModuleHost {
public:
    void send(std::string bytes, qpsim::Clock::time_point) override { sent += bytes.size(); }
    void set_rate(int) override {}
    void restart_when_sent() override {}
    size_t sent = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    qpsim::Options options;
    options.firmware = static_cast<qpsim::Firmware>(data[0] % 3);
    options.faults.nak_every = data[0] & 0x10 ? 2 : 0;
    options.faults.split_replies_ms = data[0] & 0x20 ? 1 : 0;
    qpsim::AtConfig config;
    qpsim::FlashState flash;
    qpsim::BootCounters counters;
    NullHost host;
    qpsim::FirmwareRunner firmware(options, config, host);
    qpsim::Bootloader boot(options, flash, counters, host);
    auto now = qpsim::Clock::time_point{} + std::chrono::hours(1);
    firmware.boot("image: none");
    boot.enter(now);
    // Feed in chunks of varying size, moving the clock on between them.
    for (size_t pos = 1; pos < size;) {
        const size_t chunk = 1 + data[pos] % 64;
        const size_t n = std::min(chunk, size - pos);
        firmware.feed(data + pos, n, now);
        boot.feed(data + pos, n, now);
        now += std::chrono::milliseconds(data[pos] % 8 * 300);
        boot.tick(now);
        pos += n;
    }
    return 0;
}
