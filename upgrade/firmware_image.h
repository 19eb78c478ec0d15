// The firmware image as the download sends it: checked and read into memory
// once, before the module is touched, by the window's download and by
// "quellport flash" alike. The sender sends from that copy, so the bytes
// sent are the bytes checked, whatever happens to the file meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text.h"

// The largest flash of the W600 and W800 modules: no image can be larger.
inline constexpr std::size_t firmware_image_max = std::size_t{2} << 20;

enum class ImageCheck {
    ok,
    none,        // no path chosen
    unreadable,  // missing, no permission, or a read failed
    not_a_file,  // a directory, FIFO, device …
    empty,
    too_large,   // more than firmware_image_max bytes
};

struct FirmwareImage {
    ImageCheck check = ImageCheck::none;
    int error = 0;  // the system's reason when check is unreadable
    std::vector<std::uint8_t> bytes;
};

// Opens path without waiting (a FIFO never blocks here), takes it only when
// it is a regular file, and reads it whole.
FirmwareImage load_firmware_image(const char* path);
// The status text of a refused image (empty for ok).
Text image_refusal_text(ImageCheck check);
// The same for standard error, in the words of a command line.
std::string image_refusal_reason(const FirmwareImage& image);
