/*
 * Builds firmware images and checks them while they arrive. build_image joins header, padding,
 * body and signature, and build_fls combines two such images. DownloadCheck walks over the stored
 * bytes from header to body to the next header, with at_ marking the header in hand, and remembers
 * its place between calls. Each call therefore needs the whole download from its first byte, not
 * just the newest block.
 */
#include "sim/image_format.h"

#include "sim/crc.h"

#include <algorithm>
#include <cstring>

namespace qpsim {

namespace {

constexpr uint8_t magic[4] = {0x9F, 0xFF, 0xFF, 0xA0};
constexpr size_t w600_header = 56;
constexpr size_t w800_header = 64;
constexpr size_t padded_header = 256;
constexpr size_t signature_size = 128;
constexpr uint8_t padding = 0xFF;
// W600 .fls: the flash image starts at flash 0x8002000 with the secboot
// header; the application header is at 0x8010000.
constexpr uint32_t fls_flash_start = 0x2000;
constexpr size_t fls_application = 0xE000;

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void put16(std::vector<uint8_t>& out, size_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t get32(const uint8_t* p)
{
    // The top byte is widened to unsigned before the shift, since a value from 0x80 up would not
    // fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool magic_at(const std::vector<uint8_t>& data, size_t at)
{
    return at + sizeof magic <= data.size() && std::memcmp(data.data() + at, magic, sizeof magic) == 0;
}

std::vector<uint8_t> header(const ImageSpec& spec, uint32_t length, uint32_t body_crc)
{
    std::vector<uint8_t> h(spec.chip == Chip::w600 ? w600_header : w800_header, 0);
    std::copy(std::begin(magic), std::end(magic), h.begin());
    const size_t version_at = spec.chip == Chip::w600 ? 0x24 : 0x20;
    // At most 16 bytes of the version are copied. A shorter one is followed by the zeros the
    // header was filled with, a full one has no terminator.
    std::copy_n(spec.version.begin(), std::min<size_t>(spec.version.size(), 16), h.begin() + version_at);
    if (spec.chip == Chip::w600) {
        put16(h, 0x04, spec.secboot ? 2 : 0);
        put16(h, 0x06, spec.compressed ? 1 : 0);
        put32(h, 0x08, spec.address);
        put32(h, 0x0C, length);
        put32(h, 0x10, body_crc);
    } else {
        // Bit 0 marks an application, bit 8 a signature, bit 16 compression: a signed,
        // uncompressed application gives 0x101.
        const uint32_t attributes = (spec.secboot ? 0u : 1u) | (spec.signature ? 1u << 8 : 0u) | (spec.compressed ? 1u << 16 : 0u);
        put32(h, 0x04, attributes);
        put32(h, 0x08, spec.address);
        put32(h, 0x0C, length);
        // The header's own address, 256 bytes below the body: 0x8010100 gives 0x8010000.
        put32(h, 0x10, spec.address - static_cast<uint32_t>(padded_header));
        put32(h, 0x18, body_crc);
    }
    // Has to come last, as the checksum covers every field before it.
    put32(h, h.size() - 4, image_crc(h.data(), h.size() - 4));
    return h;
}

} // namespace

uint32_t image_crc(const uint8_t* data, size_t size)
{
    return ~crc32_ieee(data, size);
}

std::vector<uint8_t> image_body(size_t size, unsigned seed)
{
    std::vector<uint8_t> body(size);
    uint32_t x = 0x9E3779B9u * (seed + 1);
    for (uint8_t& b : body) {
        // A linear congruential generator that relies on wrapping at 32 bits. The top byte is used
        // because the low bits of such a generator repeat after short periods.
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return body;
}

std::vector<uint8_t> build_image(const ImageSpec& spec)
{
    // Length and checksum cover the body alone; neither padding nor signature counts.
    std::vector<uint8_t> out = header(spec, static_cast<uint32_t>(spec.body.size()),
                                      image_crc(spec.body.data(), spec.body.size()));
    if (spec.padded_header)
        out.resize(padded_header, padding);
    out.insert(out.end(), spec.body.begin(), spec.body.end());
    if (spec.chip == Chip::w800 && spec.signature)
        out.insert(out.end(), signature_size, 0x5A);
    return out;
}

std::vector<uint8_t> build_fls(const ImageSpec& secboot, const ImageSpec& application)
{
    ImageSpec first = secboot;
    ImageSpec second = application;
    if (secboot.chip == Chip::w800) {
        std::vector<uint8_t> out = build_image(first);
        const std::vector<uint8_t> tail = build_image(second);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }
    first.padded_header = second.padded_header = true;
    std::vector<uint8_t> flash = build_image(first);
    const std::vector<uint8_t> tail = build_image(second);
    // Filling up with 0xFF puts the application header at 0xE000 exactly. The secboot image with
    // its padded header has to fit below that.
    flash.resize(fls_application, padding);
    flash.insert(flash.end(), tail.begin(), tail.end());
    ImageSpec outer;
    outer.chip = Chip::w600;
    outer.version = secboot.version;
    outer.address = fls_flash_start;
    // The outer header is not padded, so the secboot header's magic comes right after it. That is
    // how check_body recognises an .fls.
    outer.body = std::move(flash);
    return build_image(outer);
}

// Keeps the chip and sets every other member back to its default.
void DownloadCheck::restart()
{
    *this = DownloadCheck(chip_);
}

char DownloadCheck::after_block(const std::vector<uint8_t>& stored)
{
    return check(stored, false);
}

char DownloadCheck::at_end(const std::vector<uint8_t>& stored)
{
    return check(stored, true);
}

char DownloadCheck::check(const std::vector<uint8_t>& stored, bool end)
{
    for (;;) {
        const State before = state_;
        const size_t at = at_;
        char letter = 0;
        if (state_ == State::header)
            letter = check_header(stored, end);
        else if (state_ == State::body)
            letter = check_body(stored, end);
        // Stops on a refusal, at the end of checking, or when a pass moved neither state_ nor at_,
        // which means more bytes are needed. One call can thus get through several images if they
        // are all there.
        if (letter != 0 || state_ == State::done || (state_ == before && at_ == at))
            return letter;
    }
}

char DownloadCheck::check_header(const std::vector<uint8_t>& stored, bool end)
{
    if (at_ + sizeof magic > stored.size()) {
        if (end)
            state_ = State::done;
        return 0;
    }
    // Being done here is no refusal. sound_image tells the cases apart by checked_, which is still
    // false if the very first bytes were not a header.
    if (!magic_at(stored, at_)) {
        // Raw data at the start; padding or something else after an image.
        state_ = State::done;
        return 0;
    }
    checked_ = true;
    header_size_ = chip_ == Chip::w600 ? w600_header : w800_header;
    if (at_ + header_size_ > stored.size())
        return end ? refuse('L') : 0;
    const uint8_t* h = stored.data() + at_;
    if (image_crc(h, header_size_ - 4) != get32(h + header_size_ - 4))
        return refuse('L');
    // The fields are read only once the header checksum has matched.
    length_ = get32(h + 0x0C);
    body_crc_ = get32(h + (chip_ == Chip::w600 ? 0x10 : 0x18));
    signature_ = chip_ == Chip::w800 && (get32(h + 0x04) & (1u << 8)) ? signature_size : 0;
    state_ = State::body;
    return 0;
}

char DownloadCheck::check_body(const std::vector<uint8_t>& stored, bool end)
{
    const char incomplete = chip_ == Chip::w600 ? 'M' : 'P';
    const size_t gap_end = at_ + padded_header;
    // Whether the body is padded can be told only when all 256 bytes are there. At the end the
    // check goes on with fewer, as a short unpadded image may be complete.
    if (gap_end > stored.size() && !end)
        return 0;
    const auto gap_begin = stored.begin() + static_cast<long>(std::min(at_ + header_size_, stored.size()));
    const auto gap_last = stored.begin() + static_cast<long>(std::min(gap_end, stored.size()));
    // On a W600, bytes 56 to 255 after the header's start must all be 0xFF for the body to start
    // at 256; a single other value puts it at 56.
    const bool padded = gap_end <= stored.size() && std::all_of(gap_begin, gap_last, [](uint8_t b) { return b == padding; });
    const size_t body = padded ? gap_end : at_ + header_size_;
    if (body + length_ > stored.size())
        return end ? refuse(incomplete) : 0;
    if (image_crc(stored.data() + body, length_) != body_crc_)
        return refuse('M');
    // Only the first header counts, so a plain image that follows another does not set fls_.
    if (at_ == 0 && magic_at(stored, body))
        fls_ = true;
    // The signature is stepped over, not checked, and the next pass looks for another header
    // behind it.
    at_ = body + length_ + signature_;
    state_ = State::header;
    return 0;
}

char DownloadCheck::refuse(char letter)
{
    // The letter is given once: in the done state later calls return 0, and refused_ keeps the
    // verdict for sound_image.
    state_ = State::done;
    refused_ = true;
    return letter;
}

} // namespace qpsim
