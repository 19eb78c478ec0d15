// What a firmware file holds, from its bytes alone: the W600/W800 image
// headers in it, each checked by its header checksum (which also tells the
// chip) and its body checksum, and one verdict for the whole file. Also the
// words for it: the status line's summary, the command line's, the chip
// mismatch, and the meaning of the bootloader's reply letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/message.h"

enum class ImageChip { unknown, w600, w800 };
enum class ImageKind { secboot, application, other };
enum class ImageVerdict { sound, damaged, not_an_image };

enum class ImageDamage {
    none,
    header_cut,        // the file ends inside a header
    header_checksum,   // the magic is there, neither chip's header checksum fits
    body_checksum,     // the body is in the file, its checksum is wrong
    length_past_end,   // the length field runs past the end of the file
    signature_missing, // W800: the announced signature is not behind the body
};

// Every header starts with these four bytes (0xA0FFFF9F little-endian).
inline constexpr std::uint8_t image_magic[4] = {0x9F, 0xFF, 0xFF, 0xA0};
inline constexpr std::size_t w600_header_size = 56;
inline constexpr std::size_t w800_header_size = 64;

struct ImageHeader {
    std::size_t offset = 0;      // of the header in the file
    ImageChip chip = ImageChip::unknown;  // unknown: its header checksum fits neither chip
    ImageKind kind = ImageKind::other;
    unsigned type = 0;           // the raw image type
    bool compressed = false;
    bool encrypted = false;      // W800 only
    bool signature = false;      // W800: 128 signature bytes follow the body
    std::string version;         // printable ASCII of the version field
    std::uint32_t address = 0;   // run address (W600), image address (W800)
    std::uint32_t length = 0;    // of the body
    std::uint32_t body_crc = 0;  // as the header states it
    bool embedded = false;       // inside the flash image of a W600 .fls
    bool wraps_flash_image = false;  // a W600 .fls header: another header follows it
    bool body_found = false;     // a body with the stated checksum is in the file
    std::size_t body_offset = 0; // where, when found
};

struct ImageInfo {
    ImageVerdict verdict = ImageVerdict::not_an_image;
    ImageDamage damage = ImageDamage::none;
    std::size_t file_size = 0;
    // The headers checked, in file order; when damaged, the last is the one at fault.
    std::vector<ImageHeader> headers;

    // The chip of the file's first header (unknown when it is not known).
    ImageChip chip() const;
    // An .fls: on a W600 a header over a flash image holding secboot and
    // application, on a W800 the images one after another.
    bool is_fls() const { return headers.size() > 1 || (!headers.empty() && headers[0].wraps_flash_image); }
};

// Looks at the bytes of a file. Where the format leaves a detail open (the
// body behind a padded header, the images after the first), only what is
// certain is checked: a sound image is never called damaged.
ImageInfo inspect_image(std::span<const std::uint8_t> bytes);

// The checksum of the headers and bodies: CRC-32 (reflected 0xEDB88320,
// initial 0xFFFFFFFF) without the final XOR.
std::uint32_t image_crc(std::span<const std::uint8_t> bytes);

const char* chip_name(ImageChip chip);  // "W600", "W800", "?"
// The chip that a bootloader's MAC reply prefix names: "MAC:" W600, "Mac:" W800.
ImageChip chip_of_mac_prefix(const char* reply);

// The status line's text for the file, one line, made of the summary's
// entries in language: "W600 应用固件(压缩) 版本G3.04.00 312.5 KB", an .fls
// with each of its headers, "不是W600/W800固件", or the damage in plain words.
std::string image_summary(const ImageInfo& info, Language language = Language::zh);
// The report of quellport image: English, one line per header, with the
// offsets and checksums.
std::string image_summary_en(const ImageInfo& info);
// The damage in plain words: "固件已损坏：固件头校验错误" …, empty for none.
Text image_damage_text(ImageDamage damage);
// The damage in the words of a command line's report: "header checksum wrong".
const char* image_damage_reason(ImageDamage damage);

inline constexpr Text text_not_an_image{"不是W600/W800固件", "Not a W600/W800 image"};

// "固件是W800的，模块是W600": an image for one chip refused by the other.
Message chip_mismatch_text(ImageChip image, ImageChip module);

// What the ROM bootloader means by a reply letter instead of ACK/NAK
// (D E F G H I J K L M P; P depends on the module's chip), nullptr for any
// other byte.
const Text* bootloader_letter_meaning(std::uint8_t reply, ImageChip module);
