// The download needs nothing of the process but what it is given: two of
// them run at once in two threads of one process, each on its own port
// with its own settings, run flag and observer, against a simulated module
// each. Stopping one leaves the other alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "serial/port_lock.h"
#include "sim/simulator.h"
#include "tests/support/waiting.h"
#include "tests/upgrade/module_fixture.h"
#include "upgrade/upgrade.h"

namespace {

// What one download told; read by the test thread while the download runs.
class Recorder : public DownloadObserver {
public:
    explicit Recorder(std::function<void(const DownloadEvent&)> hook = {}) : hook_(std::move(hook)) {}
    void on_event(const DownloadEvent& e) override
    {
        {
            // The lock ends with this block, before the hook runs, so a hook may call seen()
            // without blocking on a mutex its own thread holds.
            std::lock_guard lock(mutex_);
            seen_.push_back(e);
        }
        if (hook_) hook_(e);
    }
    std::vector<DownloadEvent> seen()
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // Picks the events of one type out of a copy taken by seen(), in the order they arrived, so
    // the lock is not held while the copy is searched.
    template <typename T>
    std::vector<T> all()
    {
        std::vector<T> found;
        for (const DownloadEvent& e : seen())
            if (const auto* t = std::get_if<T>(&e)) found.push_back(*t);
        return found;
    }

private:
    std::function<void(const DownloadEvent&)> hook_;
    std::mutex mutex_;
    std::vector<DownloadEvent> seen_;
};

// One download with what belongs to it. settings.running points at the running member of the same
// object, so a Module has to stay where it was built.
struct Module {
    std::unique_ptr<qpsim::Simulator> sim;
    fs::path image_path;
    FirmwareImage firmware;
    std::atomic<int> running{1};
    DownloadSettings settings;
    DownloadRun run;
};

class ParallelDownloads : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/parallel-download-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        fs::create_directory(dir / "dev");
    }
    void TearDown() override
    {
        for (auto& m : modules) m->sim->stop();
        fs::remove_all(dir);
    }
    // Starts a module and prepares its download settings. The reference handed out stays valid
    // when a second add() grows the vector, because the vector holds pointers and the Module
    // itself does not move.
    Module& add(qpsim::Options o, const std::string& image_name, std::size_t size)
    {
        modules.push_back(std::make_unique<Module>());
        Module& m = *modules.back();
        m.sim = std::make_unique<qpsim::Simulator>(o);
        // The number is the index of the new entry, 0 for the first module and 1 for the second,
        // so both can live in one folder.
        EXPECT_TRUE(m.sim->start((dir / "dev").string(), static_cast<int>(modules.size()) - 1));
        EXPECT_TRUE(m.sim->wait_mode(true, 10s));
        m.image_path = dir / image_name;
        write_file(m.image_path, module_image(o.chip, size));
        m.firmware = load_firmware_image(m.image_path.c_str());
        m.settings.running = &m.running;
        m.settings.port = m.sim->device_link();
        return m;
    }
    bool holds(const Module& m) const
    {
        std::vector<std::uint8_t> expected = m.firmware.bytes;
        // Rounds up to whole 1024-byte blocks: the 61445 bytes of a.img become 61 blocks, 62464
        // bytes, with zeros behind the image.
        expected.resize((expected.size() + 1023) / 1024 * 1024, 0x00);
        return m.sim->flash_image() == expected;
    }
    fs::path dir;
    std::vector<std::unique_ptr<Module>> modules;
};

TEST_F(ParallelDownloads, TwoPortsInTwoThreadsOfOneProcess)
{
    qpsim::Options plain = quick_module();
    plain.mac = "0A0000000001";
    plain.block_time_ms = 2;
    qpsim::Options esp = quick_module();
    esp.mac = "0B0000000002";
    esp.firmware = qpsim::Firmware::esp;
    esp.chip = qpsim::Chip::w800;
    Module& a = add(plain, "a.img", 60 * 1024 + 5);
    Module& b = add(esp, "b.fls", 33 * 1024 + 900);
    b.settings.reset = ResetMode::esp;
    // Only B asks for the full erase. A keeps the defaults, so its erase count of 0 further down
    // shows that B's choice did not reach it.
    b.settings.erase_all = [] { return true; };
    b.settings.download_rate = 921600;

    Recorder told_a, told_b;
    // Each thread writes the run of its own module only. The results are read after both joins, so
    // they need no lock.
    std::thread first([&] { a.run = download_firmware(a.settings, -1, a.image_path.c_str(), a.firmware, told_a); });
    std::thread second([&] { b.run = download_firmware(b.settings, -1, b.image_path.c_str(), b.firmware, told_b); });
    first.join();
    second.join();
    // The port comes back inside the run result, and here no terminal takes it over, so the test
    // has to release it.
    for (Module* m : {&a, &b}) release_port(m->run.handed_back);

    EXPECT_EQ(a.run.outcome.ending, Ending::written);
    EXPECT_EQ(b.run.outcome.ending, Ending::written_reset_by_hand);
    EXPECT_TRUE(holds(a));
    EXPECT_TRUE(holds(b));
    // Each module got its own settings and each observer its own module.
    EXPECT_EQ(a.sim->counters().erases, 0);
    EXPECT_EQ(b.sim->counters().erases, 3);
    EXPECT_NE(a.sim->received_bytes().find("AT+Z\r\n"), std::string::npos);
    EXPECT_NE(b.sim->received_bytes().find("AT+RST\r\n"), std::string::npos);
    EXPECT_EQ(b.sim->module_rate(), 921600);
    EXPECT_EQ(told_a.all<MacEvent>(), (std::vector<MacEvent>{{{0x0A, 0, 0, 0, 0, 0x01}, ChipKind::w600}}));
    EXPECT_EQ(told_b.all<MacEvent>(), (std::vector<MacEvent>{{{0x0B, 0, 0, 0, 0, 0x02}, ChipKind::w800}}));
    EXPECT_EQ(told_a.all<ProgressEvent>().back(), (ProgressEvent{100, 60 * 1024 + 5, 60 * 1024 + 5}));
    EXPECT_EQ(told_b.all<ProgressEvent>().back(), (ProgressEvent{100, 33 * 1024 + 900, 33 * 1024 + 900}));
}

TEST_F(ParallelDownloads, StoppingOneLeavesTheOtherAlone)
{
    qpsim::Options slow = quick_module();
    // The block time stretches both transfers, so that A's stop falls while B is still busy with
    // its own 80 KiB.
    slow.block_time_ms = 5;
    Module& a = add(slow, "a.img", 80 * 1024);
    Module& b = add(slow, "b.img", 80 * 1024);
    // A's stop button, pressed when a fifth of its image is across.
    Recorder told_a([&a](const DownloadEvent& e) {
        // The hook runs inside on_event, on the thread that reports the progress. It clears A's
        // own run flag, and B's settings point at another one.
        if (const auto* p = std::get_if<ProgressEvent>(&e); p && p->percent >= 20) a.running.store(0);
    });
    Recorder told_b;
    std::thread first([&] { a.run = download_firmware(a.settings, -1, a.image_path.c_str(), a.firmware, told_a); });
    std::thread second([&] { b.run = download_firmware(b.settings, -1, b.image_path.c_str(), b.firmware, told_b); });
    first.join();
    second.join();
    for (Module* m : {&a, &b}) release_port(m->run.handed_back);

    EXPECT_EQ(a.run.outcome.ending, Ending::stopped);
    // The phase shows that the stop took effect in the transfer and not in an earlier step.
    EXPECT_EQ(a.run.outcome.phase, DownloadPhase::send);
    EXPECT_FALSE(holds(a));
    EXPECT_EQ(a.sim->module_rate(), 115200) << "the stopped bootloader is back at the console rate";
    EXPECT_EQ(b.run.outcome.ending, Ending::written);
    EXPECT_TRUE(holds(b));
}

}  // namespace
