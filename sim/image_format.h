// Firmware images as the chips' tools make them, written for the simulator
// alone: a builder for tests and demos, and the check the ROM bootloader
// makes of what XMODEM brought into its flash.
//
// Every header starts with 9F FF FF A0; fields are little-endian. W600: 56
// bytes, header checksum at 0x34; W800: 64 bytes, header checksum at 0x3C.
// Checksums are CRC-32 without the final XOR.
#pragma once

#include "sim/simulator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qpsim {

struct ImageSpec {
    Chip chip = Chip::w600;
    bool secboot = false;        // else an application
    bool compressed = false;
    bool signature = false;      // W800: 128 signature bytes follow the body
    std::string version = "G3.04.00";
    uint32_t address = 0x8010100;
    std::vector<uint8_t> body;
    bool padded_header = false;  // the body starts 256 bytes after the header
};

// One image (.img): header, optional padding, body (, signature).
std::vector<uint8_t> build_image(const ImageSpec& spec);
// An .fls: on a W600 a header over the flash image (secboot header at 0,
// secboot at 0x100, application header at 0xE000, application at 0xE100);
// on a W800 the two images one after the other. The chip is the secboot's.
std::vector<uint8_t> build_fls(const ImageSpec& secboot, const ImageSpec& application);
// A body of size bytes that differs with seed.
std::vector<uint8_t> image_body(size_t size, unsigned seed = 1);
// The image checksum (CRC-32 without the final XOR).
uint32_t image_crc(const uint8_t* data, size_t size);

// The ROM's check of the image coming in block by block. Only data that
// starts with the magic is checked; anything else is raw data, taken as is.
// The body follows its header, or starts 256 bytes after it when the bytes
// between are all 0xFF (the padding the chip's tools write).
class DownloadCheck {
public:
    explicit DownloadCheck(Chip chip) : chip_(chip) {}
    void restart();
    // After each stored block, with all stored so far: the letter that
    // refuses the image ('L' header checksum, 'M' body checksum), or 0.
    char after_block(const std::vector<uint8_t>& stored);
    // At EOT: as after_block, and the letter for an image that ended before
    // its length ('M' on a W600, 'P' on a W800: image incomplete).
    char at_end(const std::vector<uint8_t>& stored);
    // The download held a sound image (not raw data).
    bool sound_image() const { return state_ == State::done && checked_ && !refused_; }
    // Its first header's body starts with another header: a W600 .fls.
    bool fls() const { return fls_; }

private:
    enum class State { header, body, done };

    char check(const std::vector<uint8_t>& stored, bool end);
    char check_header(const std::vector<uint8_t>& stored, bool end);
    char check_body(const std::vector<uint8_t>& stored, bool end);
    char refuse(char letter);

    Chip chip_;
    State state_ = State::header;
    bool checked_ = false;       // a header with the magic was seen
    bool refused_ = false;
    bool fls_ = false;
    size_t at_ = 0;              // the header being checked
    size_t header_size_ = 0;
    uint32_t length_ = 0;
    uint32_t body_crc_ = 0;
    size_t signature_ = 0;
};

} // namespace qpsim
