// A module that keeps sending while the download waits for it: every wait
// ends at its bound, and the stop button ends the download in every phase.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "serial/port_lock.h"
#include "tests/support/pty_pair.h"
#include "tests/support/thread_state.h"
#include "tests/support/waiting.h"
#include "tests/upgrade/line_flood.h"
#include "tests/upgrade/module_fixture.h"
#include "upgrade/upgrade.h"

namespace {

using Clock = std::chrono::steady_clock;

// Where the scripted bootloader starts to flood the line.
enum class FloodAt {
    sync,          // console text after the reset, never a prompt
    mac,           // prompts instead of the MAC reply
    erase,         // console text instead of the prompts after the erase
    first_prompt,  // console text after the rate packet
    blocks,        // ACK bytes after the first block, whatever comes
    after_write,   // console text after the acknowledged EOT
};

// A bootloader played on the master side of a pseudo-terminal: it prompts,
// answers the MAC query, the erase, each block and the EOT, until the
// step where it floods the line instead.
class FloodingBootloader {
public:
    FloodingBootloader(const PtyPair& pty, FloodAt at) : pty_(pty), at_(at), thread_([this] { run(); }) {}
    ~FloodingBootloader()
    {
        done_.store(true);
        thread_.join();
    }
    FloodingBootloader(const FloodingBootloader&) = delete;
    FloodingBootloader& operator=(const FloodingBootloader&) = delete;

    bool flooding() const { return flooding_.load(); }

private:
    static constexpr unsigned char esc = 0x1B, packet_start = 0x21, stx = 0x02, eot = 0x04, ack = 0x06;
    // The command codes of the bootloader's packets.
    static constexpr unsigned char set_rate = 0x31, erase_image = 0x32, query_mac = 0x38, erase_secboot = 0x3F,
                                   erase_flash = 0x48;
    static constexpr std::size_t block_frame = 1029;
    // The loop looks at its end this often while the tool is silent.
    static constexpr int input_wait_ms = 5;

    void run()
    {
        while (!done_.load()) {
            pollfd p{pty_.master(), POLLIN, 0};
            if (poll(&p, 1, input_wait_ms) <= 0) continue;
            if (!(p.revents & POLLIN)) return;  // the tool has closed the line
            unsigned char buffer[4096];
            ssize_t n = read(pty_.master(), buffer, sizeof buffer);
            // Once it floods, the module answers nothing more.
            for (ssize_t i = 0; i < n && !flooding_.load(); ++i) take(buffer[i]);
        }
    }
    // At step, this module's flood of pattern begins, or the bootloader's
    // usual reply goes out.
    void flood(FloodAt step, const char* pattern, const char* reply)
    {
        if (flooding_.load()) return;
        if (step != at_) {
            pty_.send(reply);
            return;
        }
        flood_.emplace(pty_.master(), pattern);
        flooding_.store(true);
    }
    void take(unsigned char byte)
    {
        if (!frame_.empty()) {
            frame_.push_back(static_cast<char>(byte));
            if (frame_[0] == packet_start && frame_.size() == 3)
                frame_size_ = 3 + static_cast<unsigned char>(frame_[1]) + (static_cast<unsigned char>(frame_[2]) << 8);
            if (frame_.size() == frame_size_) frame_done();
            return;
        }
        if (byte == esc && !synchronised_) {
            synchronised_ = true;
            flood(FloodAt::sync, "[I] wifi: scan done\r\n", "CCC");
        } else if (byte == packet_start || byte == stx) {
            frame_.assign(1, static_cast<char>(byte));
            frame_size_ = byte == stx ? block_frame : 3;
        } else if (byte == eot) {
            pty_.send(std::string(1, static_cast<char>(ack)));
            flood(FloodAt::after_write, "[I] app: started\r\n", "");
        }
    }
    void frame_done()
    {
        const unsigned char kind = static_cast<unsigned char>(frame_[0]);
        const unsigned char command = frame_.size() > 5 ? static_cast<unsigned char>(frame_[5]) : 0;
        frame_.clear();
        const std::string acknowledged(1, static_cast<char>(ack));
        if (kind == stx) {
            if (blocks_++ == 0 || at_ != FloodAt::blocks) pty_.send(acknowledged);
            else flood(FloodAt::blocks, acknowledged.c_str(), "");
        } else if (command == query_mac) {
            flood(FloodAt::mac, "C", "MAC:286DCD5A0102\r\n");
        } else if (command == erase_flash || command == erase_image || command == erase_secboot) {
            flood(FloodAt::erase, "[I] wifi: scan done\r\n", "CCC");
        } else if (command == set_rate) {
            flood(FloodAt::first_prompt, "[I] wifi: scan done\r\n", "");
        }
    }

    const PtyPair& pty_;
    const FloodAt at_;
    std::string frame_;
    std::size_t frame_size_ = 0;
    bool synchronised_ = false;
    int blocks_ = 0;
    std::optional<LineFlood> flood_;
    std::atomic<bool> done_{false};
    std::atomic<bool> flooding_{false};
    std::thread thread_;
};

// What the download told; clears the run flag at the given progress, as
// the stop button pressed between two blocks.
struct Recorder : DownloadObserver {
    void on_event(const DownloadEvent& e) override
    {
        if (const auto* o = std::get_if<Outcome>(&e)) told = *o;
        if (std::holds_alternative<ProgressEvent>(e) && ++blocks == stop_at_block) running->store(0);
    }
    std::atomic<int>* running = nullptr;
    int stop_at_block = 0;
    int blocks = 0;
    std::optional<Outcome> told;
};

TEST(FloodedDownload, TheStopEndsEveryPhase)
{
    const struct {
        const char* phase;
        FloodAt at;
        int stop_at_block;  // 0: the stop comes while the tool reads the flood
        Ending ending;
        DownloadPhase ended_in;
    } cases[] = {
        {"sync", FloodAt::sync, 0, Ending::stopped, DownloadPhase::sync},
        {"MAC", FloodAt::mac, 0, Ending::stopped, DownloadPhase::sync},
        {"erase", FloodAt::erase, 0, Ending::stopped, DownloadPhase::erase},
        {"first prompt", FloodAt::first_prompt, 0, Ending::stopped, DownloadPhase::send},
        {"blocks", FloodAt::blocks, 2, Ending::stopped, DownloadPhase::send},
        // The image is in the flash before the listen: it stays written, and
        // the stopped listen has seen no module running.
        {"after the write", FloodAt::after_write, 0, Ending::written_not_seen, DownloadPhase::send},
    };
    // Bytes of the flood the tool reads before the stop: it is in the
    // phase's wait, with more waiting.
    constexpr long long flood_read = 512;
    const FirmwareImage image{ImageCheck::ok, 0, image_bytes(8 * 1024)};
    for (const auto& c : cases) {
        PtyPair pty;
        std::atomic<int> running{1};
        BootloaderPort port(running);
        ASSERT_EQ(port.open(pty.path().c_str()), uart_ok);
        DownloadSettings settings;
        settings.running = &running;
        settings.download_rate = settings.console_rate;  // no rate to give back after a stop
        settings.erase_all = [&c] { return c.at == FloodAt::erase; };
        settings.unknown_image_allowed = true;
        Recorder events;
        events.running = &running;
        events.stop_at_block = c.stop_at_block;
        std::optional<FloodingBootloader> module(std::in_place, pty, c.at);

        const pid_t tool = gettid();
        std::atomic<bool> returned{false};
        std::optional<Clock::time_point> stopped_at;
        std::thread ui([&] {
            if (c.stop_at_block > 0) return;
            EXPECT_TRUE(wait_until([&] { return module->flooding() || returned.load(); })) << c.phase;
            const long long from = bytes_read(tool);
            EXPECT_TRUE(wait_until([&] { return bytes_read(tool) >= from + flood_read || returned.load(); })) << c.phase;
            stopped_at = Clock::now();
            running.store(0);
        });
        Outcome o = talk_to_bootloader(port, settings, "image.img", image, events);
        const Clock::time_point end = Clock::now();
        returned.store(true);
        ui.join();
        port.close();
        module.reset();

        EXPECT_EQ(o.ending, c.ending) << c.phase;
        EXPECT_EQ(o.phase, c.ended_in) << c.phase;
        // The outcome told is the returned one before the module was looked at.
        Outcome told = o;
        told.module.reset();
        if (told.written()) told.ending = Ending::written;
        EXPECT_EQ(events.told, told) << c.phase;
        if (stopped_at) {
            EXPECT_LT(end - *stopped_at, default_wait_bound) << c.phase;
        }
    }
}

class FloodAfterTheDownload : public ModuleFixture {};

// A W600 starts its new .img at once and its console floods the line at
// the download rate's side: the second's listen ends all the same, and the
// module counts as running.
TEST_F(FloodAfterTheDownload, TheListenEndsAtItsBound)
{
    qpsim::Options options = quick_module();
    options.flood_rate = 2000000;
    start_module(options);
    std::atomic<int> running{1};
    DownloadSettings settings;
    settings.running = &running;
    settings.port = "COM" + std::to_string(sim->com_number());
    settings.download_rate = 2000000;
    struct : DownloadObserver {
        void on_event(const DownloadEvent& e) override
        {
            if (const auto* o = std::get_if<Outcome>(&e); o && o->written()) written_at = Clock::now();
            if (const auto* m = std::get_if<ModuleEvent>(&e)) after = m->state;
        }
        std::optional<Clock::time_point> written_at;
        std::optional<ModuleState> after;
    } events;
    DownloadRun run = download_firmware(settings, -1, image_path.c_str(), load_firmware_image(image_path.c_str()), events);
    const Clock::time_point end = Clock::now();

    EXPECT_EQ(run.outcome.ending, Ending::written);
    ASSERT_TRUE(events.written_at.has_value());
    EXPECT_LT(end - *events.written_at, default_wait_bound);
    EXPECT_EQ(events.after, ModuleState::running);
    EXPECT_TRUE(flash_holds_image());
    ASSERT_GE(run.handed_back, 0);
    pollfd p{run.handed_back, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, static_cast<int>(default_wait_bound.count())), 1) << "the console still floods";
    release_port(run.handed_back);
}

}  // namespace
