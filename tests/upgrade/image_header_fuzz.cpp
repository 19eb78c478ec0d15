// inspect_image and the summaries on arbitrary bytes: no read outside the
// file (ASan sees it, the bytes are an exact-size heap block), and the
// verdict agrees with what was found. The first input byte may make the
// headers' magic and checksums right, so that the fuzzer gets past them
// to the bodies and the headers of an .fls, and announce a W800 signature.
#include "upgrade/image_header.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Makes the header at `at` fit, when the bytes reach that far.
void fix_header(std::vector<std::uint8_t>& b, std::size_t at, std::size_t size)
{
    if (b.size() < at + size) return;
    std::memcpy(b.data() + at, image_magic, sizeof image_magic);
    put32(b, at + size - 4, image_crc(std::span(b).subspan(at, size - 4)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (mode & 1) fix_header(bytes, w600_header_size, w600_header_size);    // an .fls's secboot header
    if (mode & 2) fix_header(bytes, w600_header_size + 0xE000, w600_header_size);
    // A W800 header that announces a signature, so that the fuzzer reaches
    // the signed layouts: the signature behind the body, or none.
    if ((mode & 0x18) == 0x18 && bytes.size() > 5) bytes[5] |= 1;
    if (mode & 4) fix_header(bytes, 0, (mode & 8) ? w800_header_size : w600_header_size);
    bytes.shrink_to_fit();
    const ImageInfo info = inspect_image(bytes);
    if (info.file_size != bytes.size()) std::abort();
    if ((info.verdict == ImageVerdict::damaged) != (info.damage != ImageDamage::none)) std::abort();
    if (info.verdict == ImageVerdict::not_an_image && !info.headers.empty()) std::abort();
    for (const ImageHeader& h : info.headers) {
        if (h.offset >= bytes.size()) std::abort();
        if (h.body_found && (h.body_offset > bytes.size() || h.length > bytes.size() - h.body_offset)) std::abort();
        if (info.verdict == ImageVerdict::sound && !h.body_found) std::abort();
        if (info.verdict == ImageVerdict::sound && h.signature && bytes.size() - h.body_offset - h.length < 128) std::abort();
    }
    if (image_summary(info).empty() || image_summary_en(info).empty()) std::abort();
    return 0;
}
