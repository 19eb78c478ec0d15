// The chip's ROM bootloader in download mode: prompt bytes, command
// packets (erase, MAC query, rate change) and the XMODEM-1K receiver that
// writes the image into the simulated flash.
#pragma once

#include "sim/image_format.h"
#include "sim/module_host.h"
#include "sim/simulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qpsim {

struct FlashState {
    std::vector<uint8_t> image;  // what the last download wrote
    bool secboot_broken = false; // a W600 prompts P until erased and written
    bool erased = false;         // erased since the secboot broke
    bool downloaded = false;     // image came from a download (not the image the module was made with)
};

class Bootloader {
public:
    Bootloader(const Options& options, FlashState& flash, BootCounters& counters, ModuleHost& host);

    // Download mode starts (after a restart caught by ESC): prompting.
    void enter(Clock::time_point now);
    void feed(const uint8_t* data, size_t size, Clock::time_point now);
    // Prompts, the end of an erase, frames that stopped half-way.
    void tick(Clock::time_point now);
    Clock::time_point next_event() const;

private:
    enum class Frame { none, packet, block };

    void feed_byte(uint8_t byte, Clock::time_point now);
    void start_frame(uint8_t byte, Clock::time_point now);
    void packet_complete(Clock::time_point now);
    void block_complete(Clock::time_point now);
    void eot(Clock::time_point now);
    void answer_block(uint8_t number, const uint8_t* data, size_t size, Clock::time_point now);
    void erase(int duration_ms, bool clears_image, Clock::time_point now);
    void reply(uint8_t byte, Clock::time_point now);
    void end_transfer();
    void reset_transfer();
    void refuse_image(char letter, Clock::time_point at);
    void after_download();
    bool may_prompt() const;
    char prompt_byte() const;

    const Options& options_;
    FlashState& flash_;
    BootCounters& counters_;
    ModuleHost& host_;

    bool stalled_ = false;
    Clock::time_point erase_end_{};
    bool erasing_ = false;
    Clock::time_point next_prompt_{};

    Frame frame_ = Frame::none;
    std::vector<uint8_t> frame_bytes_;
    size_t frame_size_ = 0;
    Clock::time_point frame_deadline_{};

    bool transfer_active_ = false;
    uint8_t expected_ = 1;       // number of the next new block
    int stored_in_transfer_ = 0; // distinct blocks of this transfer
    int nak_run_used_ = 0;     // NAKs of the run fault given to the first block
    int refused_block_ = -1;     // the block the every-n-th fault refused once
    bool bad_reply_done_ = false;
    bool eot_nak_done_ = false;
    DownloadCheck check_;
    char refused_ = 0;           // the letter that refused the last image
};

} // namespace qpsim
