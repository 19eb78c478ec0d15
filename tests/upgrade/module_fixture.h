// A simulated module on a pseudo-terminal, published as COM<n> in a folder
// of its own, and an image file to write into it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/image_format.h"
#include "sim/simulator.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The percentage of a progress text of the status line, -1 for another text.
inline int progress(const std::string& text)
{
    int percent = -1;
    return std::sscanf(text.c_str(), "固件已发送%d%%", &percent) == 1 ? percent : -1;
}

// Fast erases: the tests wait for them for real.
inline qpsim::Options quick_module()
{
    qpsim::Options o;
    o.erase_secboot_ms = 30;
    o.erase_image_ms = 60;
    o.erase_full_ms = 90;
    return o;
}

// Bytes without an image header, which the tool sends only when told to and
// the module stores as raw data.
inline std::vector<std::uint8_t> image_bytes(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 197 + i / 777 + 5) & 0xFF);
    return data;
}

// A sound application image for chip, size bytes in all (header and body),
// as the module's bootloader checks it.
inline std::vector<std::uint8_t> module_image(qpsim::Chip chip, std::size_t size, unsigned seed = 1)
{
    const std::size_t header = chip == qpsim::Chip::w600 ? 56 : 64;
    qpsim::ImageSpec spec;
    spec.chip = chip;
    spec.body = qpsim::image_body(size > header ? size - header : 0, seed);
    return qpsim::build_image(spec);
}

// A W600 .fls (secboot and application under one header), which the
// module takes and then stays in its bootloader.
inline std::vector<std::uint8_t> module_fls(qpsim::Chip chip, std::size_t application_size)
{
    qpsim::ImageSpec secboot;
    secboot.chip = chip;
    secboot.secboot = true;
    secboot.address = 0x8002100;
    secboot.body = qpsim::image_body(4096, 7);
    qpsim::ImageSpec application;
    application.chip = chip;
    application.body = qpsim::image_body(application_size, 8);
    return qpsim::build_fls(secboot, application);
}

inline void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

class ModuleFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (sim) sim->stop();
        unsetenv("QUELLPORT_DEVICES");
        if (!dir.empty()) fs::remove_all(dir);
    }
    // Starts the module; a sound image of its chip goes to dir/name.
    void start_module(const qpsim::Options& options, const std::string& name = "w600.img", std::size_t size = 40 * 1024 + 100)
    {
        char templ[] = "/tmp/upgrade-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        fs::create_directory(dir / "dev");
        sim = std::make_unique<qpsim::Simulator>(options);
        ASSERT_TRUE(sim->start((dir / "dev").string()));
        setenv("QUELLPORT_DEVICES", (dir / "dev").c_str(), 1);
        ASSERT_TRUE(sim->wait_mode(true, 10s));
        image_path = dir / name;
        use_image(module_image(options.chip, size));
    }
    // The image the module is given instead.
    void use_image(std::vector<std::uint8_t> bytes)
    {
        image = std::move(bytes);
        write_file(image_path, image);
    }
    // The flash holds the image, its last block filled up with zeros.
    ::testing::AssertionResult flash_holds_image() const
    {
        std::vector<std::uint8_t> flash = sim->flash_image();
        std::vector<std::uint8_t> expected = image;
        expected.resize((image.size() + 1023) / 1024 * 1024, 0x00);
        if (flash == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "flash holds " << flash.size() << " bytes, expected " << expected.size();
    }

    fs::path dir;
    fs::path image_path;
    std::vector<std::uint8_t> image;
    std::unique_ptr<qpsim::Simulator> sim;
};
