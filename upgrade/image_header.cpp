/*
 * Walks a firmware file header by header, then puts the result into words. inspect_image builds an
 * Inspection whose run gathers one ImageHeader per header in a shared ImageInfo. Each header goes
 * through read_header, then find_body, then the signature check if it announces one, and the first
 * damage ends the walk. The order matters: the layout of a header is known only once its checksum
 * has fitted one chip, and the place of the next header only once the body is found. The summaries
 * work from the finished ImageInfo alone and never go back to the bytes.
 */
#include "upgrade/image_header.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// In the flash of a W600 an image's body starts this far after its header,
// and a file may carry the header so padded.
constexpr std::size_t padded_header_size = 256;
// W800: the signature that bit 8 of the attributes announces after the body.
constexpr std::size_t w800_signature_size = 128;
// W600 .fls: the flash image behind its header starts at flash 0x8002000
// with the secboot header; the application header is at 0x8010000.
constexpr std::size_t fls_application_offset = 0x8010000 - 0x8002000;

// The top byte is cast before its shift because a set high bit would not fit in a signed int.
std::uint32_t le32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Compares the room left instead of computing at + 4, so an offset far past the end gives false
// and callers may probe without a bounds check of their own.
bool magic_at(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return at <= bytes.size() && bytes.size() - at >= sizeof image_magic
        && std::memcmp(bytes.data() + at, image_magic, sizeof image_magic) == 0;
}

// The last four of the size bytes hold the checksum of those before them: bytes 0 to 51 for the
// 56-byte header. The caller must have made sure that size bytes are there.
bool checksum_fits(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size)
{
    return image_crc(bytes.subspan(at, size - 4)) == le32(bytes.data() + at + size - 4);
}

// A full field has no terminating NUL, so size bounds the loop as well. Other bytes outside
// printable ASCII become '?', which keeps line ends and control codes in a file out of the status
// line and the reports.
std::string printable(const std::uint8_t* field, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size && field[i] != 0; ++i)
        text.push_back(field[i] >= 0x20 && field[i] < 0x7F ? static_cast<char>(field[i]) : '?');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Needs a whole header whose checksum has fitted. The type numbers are the chip's own: 0 is the
// application here but the secboot on a W800, so the two readers can't share the mapping.
void read_w600_fields(const std::uint8_t* p, ImageHeader& h)
{
    h.type = le16(p + 0x04);
    h.kind = h.type == 0 ? ImageKind::application : h.type == 2 ? ImageKind::secboot : ImageKind::other;
    h.compressed = le16(p + 0x06) == 1;
    h.address = le32(p + 0x08);
    h.length = le32(p + 0x0C);
    h.body_crc = le32(p + 0x10);
    h.version = printable(p + 0x24, 16);
}

void read_w800_fields(const std::uint8_t* p, ImageHeader& h)
{
    // One word carries the type in its low four bits and the flags above. 0x00010101, for example,
    // is type 1 (application), signed and compressed, not encrypted.
    const std::uint32_t attributes = le32(p + 0x04);
    h.type = attributes & 0x0F;
    h.kind = h.type == 0 ? ImageKind::secboot : h.type == 1 ? ImageKind::application : ImageKind::other;
    h.encrypted = attributes & (1u << 4);
    h.signature = attributes & (1u << 8);
    h.compressed = attributes & (1u << 16);
    h.address = le32(p + 0x08);
    h.length = le32(p + 0x0C);
    h.body_crc = le32(p + 0x18);
    h.version = printable(p + 0x20, 16);
}

// The header at `at` (whose magic is there); the damage when it is cut off
// or its checksum fits neither chip.
ImageDamage read_header(std::span<const std::uint8_t> bytes, std::size_t at, ImageHeader& h)
{
    h.offset = at;
    const std::size_t left = bytes.size() - at;
    // Only a rest shorter than the smaller header counts as cut. With 56 to 63 bytes left the W600
    // checksum is still tried, and a misfit is then reported as header_checksum.
    if (left < w600_header_size) return ImageDamage::header_cut;
    if (checksum_fits(bytes, at, w600_header_size)) {
        h.chip = ImageChip::w600;
        read_w600_fields(bytes.data() + at, h);
        return ImageDamage::none;
    }
    if (left >= w800_header_size && checksum_fits(bytes, at, w800_header_size)) {
        h.chip = ImageChip::w800;
        read_w800_fields(bytes.data() + at, h);
        return ImageDamage::none;
    }
    // No field has been read on this path, so chip stays unknown and the others keep their
    // defaults. The summaries rely on that to leave such a header undescribed.
    return ImageDamage::header_checksum;
}

std::size_t header_size(const ImageHeader& h)
{
    return h.chip == ImageChip::w600 ? w600_header_size : w800_header_size;
}

// Finds the body of h where a file may hold it: right behind the header,
// behind the header padded to 256 bytes, or at the end of the file (with
// or without the signature behind it). The body is where the checksum fits.
ImageDamage find_body(std::span<const std::uint8_t> bytes, ImageHeader& h)
{
    const std::size_t start = h.offset + header_size(h);
    const std::size_t length = h.length;
    // The length is compared with the file size first, so the subtraction can't wrap, even for a
    // length field of 0xFFFFFFFF.
    if (length > bytes.size() || start > bytes.size() - length) return ImageDamage::length_past_end;
    const std::size_t signature = h.signature ? w800_signature_size : 0;
    std::vector<std::size_t> places = {start, h.offset + padded_header_size};
    // The last offset at which a body of this length still fits. A W600 file of 1256 bytes with a
    // 1000-byte body gives 256: offset 56 is tried first, then 256, where the padded body lies.
    const std::size_t end_of_file = bytes.size() - length;
    // The guard keeps the subtraction from wrapping and the body from overlapping the header. A
    // signed W800 file of 64 + 1000 + 128 bytes has end_of_file 192, which just passes and gives
    // offset 64.
    if (end_of_file >= start + signature) places.push_back(end_of_file - signature);
    places.push_back(end_of_file);
    for (std::size_t at : places) {
        // The padded place is added without a look at the file size, so it can lie past the last
        // fitting offset; subspan must not be called with it.
        if (at < start || at > end_of_file) continue;
        // A length of 0 gets here too. The checksum of no bytes is 0xFFFFFFFF, so an empty body is
        // found only if the header states that value.
        if (image_crc(bytes.subspan(at, length)) == h.body_crc) {
            h.body_found = true;
            h.body_offset = at;
            return ImageDamage::none;
        }
    }
    return ImageDamage::body_checksum;
}

// Holds a view of the caller's bytes, not a copy, so they must stay alive and unchanged during the
// inspection. run moves the result out and is meant to be called once per object.
class Inspection {
public:
    explicit Inspection(std::span<const std::uint8_t> bytes) : bytes_(bytes) { info_.file_size = bytes.size(); }

    ImageInfo run()
    {
        if (!magic_at(bytes_, 0)) return std::move(info_);
        // Sound until proven otherwise: check is the one place that turns the verdict to damaged.
        // Without the magic at offset 0 the verdict stays at its default, not_an_image.
        info_.verdict = ImageVerdict::sound;
        // The images one after another (a W800 .fls), each behind the last.
        std::optional<std::size_t> next = 0;
        while (next && check(*next, false)) {
            const ImageHeader h = info_.headers.back();  // a copy: checking adds headers
            // Cleared in each round, so the loop goes on only if another header's magic stands
            // right behind this image. Other bytes there end the walk without counting as damage.
            next = std::nullopt;
            const std::size_t end = h.body_offset + h.length + (h.signature ? w800_signature_size : 0);
            // The result can be dropped because a failed check has already stored the damage in
            // info_. next stays empty, so nothing behind a wrapped flash image is looked at.
            if (h.wraps_flash_image) check_flash_image(h.body_offset);
            else if (magic_at(bytes_, end)) next = end;
        }
        return std::move(info_);
    }

private:
    // Checks the header at `at` and its body; false once the file is damaged.
    bool check(std::size_t at, bool embedded)
    {
        // The header is added before it is checked, which is why the one at fault is last in the
        // list. The reference stays valid because nothing else is added during this call.
        ImageHeader& h = info_.headers.emplace_back();
        h.embedded = embedded;
        ImageDamage damage = read_header(bytes_, at, h);
        // An embedded header is never taken for a wrapper, so the nesting stops at one level.
        h.wraps_flash_image = damage == ImageDamage::none && h.chip == ImageChip::w600 && !embedded
                           && magic_at(bytes_, at + w600_header_size);
        if (damage == ImageDamage::none) damage = find_body(bytes_, h);
        // Needs the body_offset that find_body has just set.
        if (damage == ImageDamage::none && h.signature) damage = check_signature_room(h);
        if (damage == ImageDamage::none) return true;
        info_.verdict = ImageVerdict::damaged;
        info_.damage = damage;
        return false;
    }

    // The signature a header announces fills the 128 bytes behind its body:
    // a file that ends sooner, or a header that begins among them, holds
    // none, and the next image is not where the signature's end says.
    ImageDamage check_signature_room(const ImageHeader& h) const
    {
        // The body was found inside the file, so start is at most the file size and the
        // subtraction below can't wrap.
        const std::size_t start = h.body_offset + h.length;
        if (bytes_.size() - start < w800_signature_size) return ImageDamage::signature_missing;
        for (std::size_t at = start; at < start + w800_signature_size; ++at)
            if (magic_at(bytes_, at)) return ImageDamage::signature_missing;
        return ImageDamage::none;
    }

    // The secboot header at the start of the flash image, the application
    // header at its place if one is there.
    bool check_flash_image(std::size_t at)
    {
        if (!check(at, true)) return false;
        // The distance is 0xE000. With the flash image right behind a 56-byte header, at is 0x38
        // and the application header is looked for at 0xE038.
        const std::size_t application = at + fls_application_offset;
        // A flash image without an application header is accepted; one whose header is there must
        // pass the full check.
        return !magic_at(bytes_, application) || check(application, true);
    }

    std::span<const std::uint8_t> bytes_;
    ImageInfo info_;
};

// 1023 gives "1023 B", 320000 gives "312.5 KB".
std::string size_text(std::size_t size)
{
    char text[32];
    if (size < 1024) std::snprintf(text, sizeof text, "%zu B", size);
    else std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(size) / 1024.0);
    return text;
}

// The words of the summary; the chip's name, the sizes and the version
// string (the image's own) are not translated.
constexpr Text kind_application{"应用固件", "application image"};
constexpr Text kind_secboot{"secboot", "secboot"};
constexpr Text kind_other{"其他类型固件", "image of another type"};
constexpr Text mark_compressed{"(压缩)", " (compressed)"};
constexpr Text mark_encrypted{"(加密)", " (encrypted)"};
// Both languages must keep the same placeholders in the same order, since one Message fills
// either: here the version, in fls_image the chip name and then the size.
constexpr Text header_version{" 版本%s", " version %s"};
constexpr Text fls_image{"%s .fls固件 %s", "%s .fls image %s"};
constexpr Text first_part{"：", ": "};
constexpr Text next_part{"，", ", "};

// "应用固件(压缩) 版本G3.04.00"
std::string describe(const ImageHeader& h, Language language)
{
    const Text kind = h.kind == ImageKind::application ? kind_application
                      : h.kind == ImageKind::secboot   ? kind_secboot
                                                       : kind_other;
    std::string text(kind.in(language));
    if (h.compressed) text += mark_compressed.in(language);
    if (h.encrypted) text += mark_encrypted.in(language);
    if (!h.version.empty()) text += render(Message(header_version, h.version), language);
    return text;
}

// The headers that describe a file: an .fls's outer W600 header only wraps
// the others, and a header whose checksum is wrong says nothing certain.
std::vector<const ImageHeader*> described_headers(const ImageInfo& info)
{
    // The pointers lead into info.headers, so they are good only while info lives and its headers
    // don't change.
    std::vector<const ImageHeader*> shown;
    for (const ImageHeader& h : info.headers)
        if (!h.wraps_flash_image && h.chip != ImageChip::unknown) shown.push_back(&h);
    return shown;
}

const char* kind_en(const ImageHeader& h)
{
    return h.kind == ImageKind::application ? "application" : h.kind == ImageKind::secboot ? "secboot" : "image of another type";
}

std::string header_line_en(const ImageInfo& info, const ImageHeader& h, bool at_fault)
{
    char line[256];
    std::snprintf(line, sizeof line, "  header at 0x%06zX: ", h.offset);
    std::string text = line;
    // A header of unknown chip ended the inspection, so info.damage is always about this one.
    if (h.chip == ImageChip::unknown) return text + image_damage_reason(info.damage);
    text += std::string(chip_name(h.chip)) + " " + (h.wraps_flash_image ? ".fls header over the flash image" : kind_en(h));
    if (h.compressed) text += ", compressed";
    if (h.encrypted) text += ", encrypted";
    if (h.signature) text += ", signed";
    if (!h.version.empty()) text += ", version \"" + h.version + "\"";
    std::snprintf(line, sizeof line, ", %s address 0x%08X, body %u bytes", h.chip == ImageChip::w600 ? "run" : "image",
                  static_cast<unsigned>(h.address), static_cast<unsigned>(h.length));
    text += line;
    // body_found guards body_offset, which otherwise still holds its default of 0.
    if (h.body_found) {
        std::snprintf(line, sizeof line, " at 0x%06zX, checksum %08X right", h.body_offset, static_cast<unsigned>(h.body_crc));
        return text + line;
    }
    // Without a found body the damage here is body_checksum or length_past_end.
    if (at_fault) return text + ": " + image_damage_reason(info.damage);
    return text;
}

}  // namespace

std::uint32_t image_crc(std::span<const std::uint8_t> bytes)
{
    // zlib inverts its result at the end; the XOR takes that inversion back. crc32_z takes the
    // length as size_t, so a large span isn't cut to 32 bits.
    return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size())) ^ 0xFFFFFFFFu;
}

ImageInfo inspect_image(std::span<const std::uint8_t> bytes)
{
    return Inspection(bytes).run();
}

ImageChip ImageInfo::chip() const
{
    // For a W600 .fls this is the wrapping header, so the chip is known even if an embedded header
    // turns out damaged.
    return headers.empty() ? ImageChip::unknown : headers.front().chip;
}

const char* chip_name(ImageChip chip)
{
    switch (chip) {
    case ImageChip::w600: return "W600";
    case ImageChip::w800: return "W800";
    case ImageChip::unknown: break;
    }
    return "?";
}

// The case of the letters is the only difference, so the reply must not be case-folded first. A
// reply shorter than four characters matches neither, as strncmp stops at its NUL.
ImageChip chip_of_mac_prefix(const char* reply)
{
    if (std::strncmp(reply, "MAC:", 4) == 0) return ImageChip::w600;
    if (std::strncmp(reply, "Mac:", 4) == 0) return ImageChip::w800;
    return ImageChip::unknown;
}

Text image_damage_text(ImageDamage damage)
{
    switch (damage) {
    case ImageDamage::none: return {};
    case ImageDamage::header_cut: return {"固件已损坏：文件在固件头中结束", "Damaged image: the file ends inside an image header"};
    case ImageDamage::header_checksum: return {"固件已损坏：固件头校验错误", "Damaged image: header checksum wrong"};
    case ImageDamage::body_checksum: return {"固件已损坏：固件内容校验错误", "Damaged image: body checksum wrong"};
    case ImageDamage::length_past_end:
        return {"固件已损坏：固件长度超出文件末尾", "Damaged image: its length runs past the end of the file"};
    case ImageDamage::signature_missing:
        return {"固件已损坏：固件头声明的签名不在文件中", "Damaged image: the signature its header announces is not in the file"};
    }
    return {};
}

const char* image_damage_reason(ImageDamage damage)
{
    switch (damage) {
    case ImageDamage::none: return "";
    case ImageDamage::header_cut: return "the file ends inside an image header";
    case ImageDamage::header_checksum: return "header checksum wrong";
    case ImageDamage::body_checksum: return "body checksum wrong";
    case ImageDamage::length_past_end: return "the length field runs past the end of the file";
    case ImageDamage::signature_missing: return "the signature the header announces is not in the file";
    }
    return "";
}

std::string image_summary(const ImageInfo& info, Language language)
{
    const auto in = [language](const Text& text) { return std::string(text.in(language)); };
    if (info.verdict == ImageVerdict::not_an_image) return in(text_not_an_image);
    const std::string size = size_text(info.file_size);
    // The first header itself is unreadable here, so there is no chip or version to show, only the
    // damage and the size.
    if (info.chip() == ImageChip::unknown) return in(image_damage_text(info.damage)) + in(next_part) + size;
    const std::vector<const ImageHeader*> shown = described_headers(info);
    std::string text;
    if (info.is_fls()) {
        text = render(Message(fls_image, chip_name(info.chip()), size), language);
        // The list can be empty, as when the body of a wrapping header fails its checksum; the
        // text then goes straight from the size to the damage.
        for (std::size_t i = 0; i < shown.size(); ++i)
            text += in(i ? next_part : first_part) + describe(*shown[i], language);
    } else {
        text = std::string(chip_name(info.chip())) + " " + describe(info.headers.front(), language) + " " + size;
    }
    if (info.verdict == ImageVerdict::damaged) text += in(next_part) + in(image_damage_text(info.damage));
    return text;
}

std::string image_summary_en(const ImageInfo& info)
{
    char line[128];
    std::snprintf(line, sizeof line, "%zu bytes (%s)", info.file_size, size_text(info.file_size).c_str());
    if (info.verdict == ImageVerdict::not_an_image)
        return std::string("not a W600/W800 image (no image header at its start), ") + line + "\n";
    std::string text = std::string(chip_name(info.chip())) + (info.is_fls() ? " .fls image, " : " image, ") + line + ": ";
    text += info.verdict == ImageVerdict::sound ? std::string("sound") : std::string("damaged: ") + image_damage_reason(info.damage);
    text += "\n";
    // Only the last header of a damaged file is passed as at fault; those before it passed their
    // checks.
    for (std::size_t i = 0; i < info.headers.size(); ++i)
        text += header_line_en(info, info.headers[i], info.verdict == ImageVerdict::damaged && i + 1 == info.headers.size()) + "\n";
    return text;
}

// Both parameters have the same type, so swapped arguments compile and name the wrong chip: the
// image's comes first.
Message chip_mismatch_text(ImageChip image, ImageChip module)
{
    static constexpr Text refusal{"固件是%s的，模块是%s", "The image is for the %s, the module is a %s"};
    return Message(refusal, chip_name(image), chip_name(module));
}

namespace {
struct Letter {
    std::uint8_t byte;
    Text meaning;
};
// 'P' is left out because its meaning depends on the chip; bootloader_letter_meaning handles it
// before it searches here.
constexpr Letter letters[] = {
    {'D', {"主机取消了传输", "the host cancelled the transfer"}},
    {'E', {"模块收到NAK", "NAK"}},
    {'F', {"模块等待数据超时", "the module timed out waiting for data"}},
    {'G', {"数据包序号错误", "bad packet number"}},
    {'H', {"数据包序号补码错误", "bad packet number complement"}},
    {'I', {"固件太大", "image too large"}},
    {'J', {"烧录地址错误", "bad address"}},
    {'K', {"烧录地址未按页对齐", "address not page-aligned"}},
    {'L', {"固件头校验错误", "header checksum error"}},
    {'M', {"固件内容校验错误", "content checksum error"}},
};
// P: the secboot's header (W600) or the image's signature (W800).
constexpr Text secboot_refused{"secboot固件头校验错误", "secboot header checksum error"};
constexpr Text image_unsigned{"固件不完整或缺少签名", "image incomplete or signature missing"};
constexpr Text either_refused{"secboot固件头校验错误(W600)或固件不完整、缺少签名(W800)",
                              "secboot header checksum error (W600) or image incomplete, signature missing (W800)"};
}  // namespace

// The pointer leads to a constant of this file: it stays valid for the whole run and must not be
// freed. For 'P' with an unknown chip the text names both possible meanings.
const Text* bootloader_letter_meaning(std::uint8_t reply, ImageChip module)
{
    if (reply == 'P') {
        if (module == ImageChip::w600) return &secboot_refused;
        if (module == ImageChip::w800) return &image_unsigned;
        return &either_refused;
    }
    for (const Letter& l : letters)
        if (l.byte == reply) return &l.meaning;
    return nullptr;
}
