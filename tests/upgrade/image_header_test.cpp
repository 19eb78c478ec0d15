// What a firmware file holds: the headers found, the chip they tell, the
// verdict and the words for it, on images made here by a small builder of
// our own and by the simulator's (so that both readings of the format meet).
#include "upgrade/image_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/image_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// CRC-32, reflected 0xEDB88320, initial 0xFFFFFFFF, no final XOR.
std::uint32_t crc(const Bytes& data, std::size_t from, std::size_t size)
{
    // No final XOR is applied, so over no bytes at all the result is this initial value. An image
    // with an empty body therefore stores 0xFFFFFFFF as its body checksum.
    std::uint32_t c = 0xFFFFFFFF;
    for (std::size_t i = from; i < from + size; ++i) {
        c ^= data[i];
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320 : c >> 1;
    }
    return c;
}

// Writes the low byte first: 0xA0FFFF9F lands as 9F FF FF A0. Size 2 serves the 16-bit fields. The
// indexing is unchecked, so b must already reach at + size.
void put(Bytes& b, std::size_t at, std::uint32_t value, int size = 4)
{
    for (int i = 0; i < size; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A repeatable pattern. i * 131 alone would repeat after 256 bytes; the i / 251 term shifts it
// from block to block. Different seeds keep the two bodies of an .fls apart.
Bytes body_of(std::size_t size, unsigned seed = 3)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i * 131 + seed * 17 + i / 251) & 0xFF);
    return b;
}

// The defaults describe a plain application image. Callers use designated initializers, which must
// follow the order of the fields here, so moving a field breaks them.
struct W600 {
    std::uint16_t type = 0;  // 0 application, 2 secboot
    bool zip = false;
    std::uint32_t address = 0x8010100;
    const char* version = "G3.04.00";
    std::size_t region = 56;  // header and padding before the body
};

// Builds header, padding and body in one block. h.region must be at least 56, because the header
// is cleared and filled without a check of the size.
Bytes w600_image(const Bytes& body, W600 h = {})
{
    Bytes out(h.region, 0xFF);
    // The header proper is zeroed while the padding behind it stays 0xFF. The zeros also end the
    // version text, which is copied without its terminator.
    std::fill(out.begin(), out.begin() + 56, 0);
    put(out, 0, 0xA0FFFF9F);
    put(out, 0x04, h.type, 2);
    put(out, 0x06, h.zip ? 1 : 0, 2);
    put(out, 0x08, h.address);
    put(out, 0x0C, static_cast<std::uint32_t>(body.size()));
    put(out, 0x10, crc(body, 0, body.size()));
    // The field runs from 0x24 to 0x34, so 16 characters fit; the tail of a longer version would
    // be overwritten by the checksum written next.
    std::copy(h.version, h.version + std::char_traits<char>::length(h.version), out.begin() + 0x24);
    // Must come after all other header fields, since it covers the 0x34 bytes before it. A field
    // set later would make the header checksum wrong.
    put(out, 0x34, crc(out, 0, 0x34));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The attributes word carries the kind in its low bits (1 application, 0 secboot), bit 4 for
// encrypted, bit 8 for signed and bit 16 for compressed, as the expectations below show. Only bit
// 8 changes the layout built here.
Bytes w800_image(const Bytes& body, std::uint32_t attributes, const char* version = "W800 v1.0")
{
    Bytes out(64, 0);
    put(out, 0, 0xA0FFFF9F);
    put(out, 0x04, attributes);
    put(out, 0x08, 0x8010400);
    // The length counts the body alone. A signature behind it is in neither the length nor the
    // body checksum, so a reader has to look for it separately.
    put(out, 0x0C, static_cast<std::uint32_t>(body.size()));
    put(out, 0x18, crc(body, 0, body.size()));
    std::copy(version, version + std::char_traits<char>::length(version), out.begin() + 0x20);
    // Written last, over the 60 bytes before it; the version field at 0x20 leaves room for 28
    // characters.
    put(out, 0x3C, crc(out, 0, 0x3C));
    out.insert(out.end(), body.begin(), body.end());
    // Filler is enough: the tests ask whether 128 bytes are there, not what they hold.
    if (attributes & (1u << 8)) out.insert(out.end(), 128, 0x77);
    return out;
}

// A W600 .fls around a flash image: secboot header at 0, application header at 0xE000.
Bytes w600_fls(const Bytes& secboot, const Bytes& application)
{
    // Offsets here count from the start of the flash image. In the finished file everything lies
    // 56 bytes further on, so the application header is at 0xE038. The resize pads a short secboot
    // image with 0xFF but would cut one longer than 0xE000.
    Bytes flash = secboot;
    flash.resize(0xE000, 0xFF);
    flash.insert(flash.end(), application.begin(), application.end());
    return w600_image(flash, {.address = 0x2000, .version = "fls"});
}

// Works on its own copy, so one good image serves for many broken ones. The checksums are left as
// they were, which is what makes the damage show. An offset outside the image throws instead of
// writing past it.
Bytes with(Bytes b, std::size_t at, std::uint8_t xor_mask = 0x01)
{
    b.at(at) ^= xor_mask;
    return b;
}

// Keeps the first size bytes. A size larger than the image would append zeros instead of cutting.
Bytes cut(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

Bytes as_bytes(const std::vector<std::uint8_t>& v)
{
    return v;
}

// The two kinds get different versions and body seeds, so a reader that mixes up the two images of
// an .fls is noticed. Fields not set here keep the simulator's defaults.
qpsim::ImageSpec sim_spec(qpsim::Chip chip, std::size_t body, bool secboot)
{
    qpsim::ImageSpec s;
    s.chip = chip;
    s.secboot = secboot;
    s.version = secboot ? "secboot 1.2" : "G3.04.00";
    s.body = qpsim::image_body(body, secboot ? 1 : 2);
    return s;
}

// With a region of 256 the body starts 200 bytes behind the end of the 56-byte header, which
// checks that the reader finds a body behind padding. Body sizes below are given as total - 256
// for that reason.
const W600 secboot{.type = 2, .address = 0x8002100, .version = "SB1.0", .region = 256};
const W600 padded_app{.zip = true, .region = 256};

struct Case {
    const char* what;
    Bytes bytes;
    ImageVerdict verdict;
    ImageDamage damage;
    ImageChip chip;
    // Counts the headers reported, including one that is cut short or has a wrong checksum, so a
    // damaged file still has at least 1 and a file that is no image has 0.
    std::size_t headers;
    std::string summary;  // the status line's text
};

TEST(ImageHeader, TellsWhatAFileHoldsAndWhetherItIsSound)
{
    // 320000 bytes in all, header included, which gives exactly the 312.5 KB of the summaries
    // (320000 / 1024).
    const Bytes app = w600_image(body_of(320000 - 56), {.zip = true});
    const Bytes fls = w600_fls(w600_image(body_of(26980 - 256, 1), secboot), w600_image(body_of(300000, 2), padded_app));
    // A W800 .fls is expected to show 2 headers where the W600 one shows 3, as no outer header is
    // reported around its images.
    const Bytes w800_fls = as_bytes(qpsim::build_fls(sim_spec(qpsim::Chip::w800, 31808 - 64, true),
                                                     sim_spec(qpsim::Chip::w800, 380000, false)));
    // The application header of the .fls broken, the .fls header made to fit again.
    Bytes broken_flash(fls.begin() + 56, fls.end());
    // Changes the first version character of the inner application header and leaves that header's
    // checksum stale. The outer header was dropped above, so the offset is the one within the
    // flash.
    broken_flash[0xE000 + 0x24] ^= 1;
    // A new outer header gives the changed flash a matching checksum. Without it the outer body
    // check would fail first and the inner header would not be reached, as in the row with the
    // wrong secboot body, which reports 1 header.
    const Bytes fls_inner_broken = w600_image(broken_flash, {.address = 0x2000, .version = "fls"});
    const Bytes exact_header = w600_image({});
    // Signed W800 images: the 128 signature bytes behind each body, or a
    // header that announces them where the file holds none.
    const Bytes signed_app = w800_image(body_of(3000), 1 | 1u << 8);
    const Bytes unsigned_app = w800_image(body_of(4000, 2), 1);
    // The second header lies at 64 + 3000 + 128 = 3192, so it is found only if the reader steps
    // over the signature as well as the body.
    Bytes signed_then_unsigned = signed_app;
    signed_then_unsigned.insert(signed_then_unsigned.end(), unsigned_app.begin(), unsigned_app.end());
    // Removes the whole signature, so the next header starts at 3064, right behind the body. More
    // than 128 bytes still follow, so counting what is left in the file would not reveal the gap.
    Bytes no_signature_then_damaged = cut(signed_app, signed_app.size() - 128);
    // The flipped byte is in the body, so this header still fits. The row expects the missing
    // signature of the first image to be reported, not the body damage of the second.
    const Bytes damaged_app = with(unsigned_app, 64 + 100);
    no_signature_then_damaged.insert(no_signature_then_damaged.end(), damaged_app.begin(), damaged_app.end());
    // Leaves 64 of the 128 signature bytes, so the next header starts at 3128, inside the space
    // from 3064 to 3192 that the signature should fill.
    Bytes half_signature_then_next = cut(signed_app, signed_app.size() - 64);
    half_signature_then_next.insert(half_signature_then_next.end(), unsigned_app.begin(), unsigned_app.end());

    // Once a header's own checksum fails, its fields are not used: the chip is unknown and the
    // text gives only reason and size. With a good header, chip, kind and version are still told
    // when the body is damaged. Sizes are in units of 1024, and in plain bytes for the files of
    // 56, 40 and 4 bytes. The four magic bytes alone count as a cut header, while a lone 0x9F is
    // no image.
    const Case cases[] = {
        {"W600 application", app, ImageVerdict::sound, ImageDamage::none, ImageChip::w600, 1,
         "W600 应用固件(压缩) 版本G3.04.00 312.5 KB"},
        {"W600 secboot", w600_image(body_of(26980 - 256), secboot), ImageVerdict::sound, ImageDamage::none, ImageChip::w600, 1,
         "W600 secboot 版本SB1.0 26.3 KB"},
        {"W600 application behind a padded header", w600_image(body_of(5000), padded_app), ImageVerdict::sound,
         ImageDamage::none, ImageChip::w600, 1, "W600 应用固件(压缩) 版本G3.04.00 5.1 KB"},
        {"W600 .fls", fls, ImageVerdict::sound, ImageDamage::none, ImageChip::w600, 3,
         "W600 .fls固件 349.3 KB：secboot 版本SB1.0，应用固件(压缩) 版本G3.04.00"},
        {"W600 .fls of the simulator",
         as_bytes(qpsim::build_fls(sim_spec(qpsim::Chip::w600, 26980 - 256, true), sim_spec(qpsim::Chip::w600, 300000, false))),
         ImageVerdict::sound, ImageDamage::none, ImageChip::w600, 3,
         "W600 .fls固件 349.3 KB：secboot 版本secboot 1.2，应用固件 版本G3.04.00"},
        {"W800 application", w800_image(body_of(300000), 1 | 1u << 16), ImageVerdict::sound, ImageDamage::none,
         ImageChip::w800, 1, "W800 应用固件(压缩) 版本W800 v1.0 293.0 KB"},
        {"W800 signed application", w800_image(body_of(3000), 1 | 1u << 8), ImageVerdict::sound, ImageDamage::none,
         ImageChip::w800, 1, "W800 应用固件 版本W800 v1.0 3.1 KB"},
        {"W800 .fls", w800_fls, ImageVerdict::sound, ImageDamage::none, ImageChip::w800, 2,
         "W800 .fls固件 402.2 KB：secboot 版本secboot 1.2，应用固件 版本G3.04.00"},
        {"W800 signed image and an unsigned one behind its signature", signed_then_unsigned, ImageVerdict::sound,
         ImageDamage::none, ImageChip::w800, 2, "W800 .fls固件 7.1 KB：应用固件 版本W800 v1.0，应用固件 版本W800 v1.0"},
        {"exactly a header with an empty body", exact_header, ImageVerdict::sound, ImageDamage::none, ImageChip::w600, 1,
         "W600 应用固件 版本G3.04.00 56 B"},

        {"W600 header checksum wrong", with(app, 0x24), ImageVerdict::damaged, ImageDamage::header_checksum,
         ImageChip::unknown, 1, "固件已损坏：固件头校验错误，312.5 KB"},
        {"W600 stored header checksum wrong", with(app, 0x35), ImageVerdict::damaged, ImageDamage::header_checksum,
         ImageChip::unknown, 1, "固件已损坏：固件头校验错误，312.5 KB"},
        {"W800 header checksum wrong", with(w800_image(body_of(3000), 1), 0x3D), ImageVerdict::damaged,
         ImageDamage::header_checksum, ImageChip::unknown, 1, "固件已损坏：固件头校验错误，3.0 KB"},
        {"W600 body checksum wrong", with(app, 1000), ImageVerdict::damaged, ImageDamage::body_checksum, ImageChip::w600, 1,
         "W600 应用固件(压缩) 版本G3.04.00 312.5 KB，固件已损坏：固件内容校验错误"},
        {"W600 last body byte wrong", with(app, app.size() - 1, 0x80), ImageVerdict::damaged, ImageDamage::body_checksum,
         ImageChip::w600, 1, "W600 应用固件(压缩) 版本G3.04.00 312.5 KB，固件已损坏：固件内容校验错误"},
        {".fls with its application header wrong", fls_inner_broken, ImageVerdict::damaged, ImageDamage::header_checksum,
         ImageChip::w600, 3, "W600 .fls固件 349.3 KB：secboot 版本SB1.0，固件已损坏：固件头校验错误"},
        {".fls with its secboot body wrong", with(fls, 56 + 300), ImageVerdict::damaged, ImageDamage::body_checksum,
         ImageChip::w600, 1, "W600 .fls固件 349.3 KB，固件已损坏：固件内容校验错误"},
        {"W800 .fls, second body wrong", with(w800_fls, w800_fls.size() - 10), ImageVerdict::damaged,
         ImageDamage::body_checksum, ImageChip::w800, 2, "W800 .fls固件 402.2 KB：secboot 版本secboot 1.2，应用固件 版本G3.04.00，固件已损坏：固件内容校验错误"},
        {"length past the end", cut(app, app.size() - 1), ImageVerdict::damaged, ImageDamage::length_past_end,
         ImageChip::w600, 1, "W600 应用固件(压缩) 版本G3.04.00 312.5 KB，固件已损坏：固件长度超出文件末尾"},
        {"exactly the header of a longer image", cut(app, 56), ImageVerdict::damaged, ImageDamage::length_past_end,
         ImageChip::w600, 1, "W600 应用固件(压缩) 版本G3.04.00 56 B，固件已损坏：固件长度超出文件末尾"},
        {"W800 signature announced, the file ends before it", cut(signed_app, signed_app.size() - 1),
         ImageVerdict::damaged, ImageDamage::signature_missing, ImageChip::w800, 1,
         "W800 应用固件 版本W800 v1.0 3.1 KB，固件已损坏：固件头声明的签名不在文件中"},
        {"W800 signature announced, the next image where it should be", no_signature_then_damaged,
         ImageVerdict::damaged, ImageDamage::signature_missing, ImageChip::w800, 1,
         "W800 应用固件 版本W800 v1.0 7.0 KB，固件已损坏：固件头声明的签名不在文件中"},
        {"W800 signature cut short by the next header", half_signature_then_next, ImageVerdict::damaged,
         ImageDamage::signature_missing, ImageChip::w800, 1,
         "W800 应用固件 版本W800 v1.0 7.0 KB，固件已损坏：固件头声明的签名不在文件中"},
        {"the file ends inside the header", cut(app, 40), ImageVerdict::damaged, ImageDamage::header_cut, ImageChip::unknown,
         1, "固件已损坏：文件在固件头中结束，40 B"},

        {"unknown magic", with(app, 0), ImageVerdict::not_an_image, ImageDamage::none, ImageChip::unknown, 0,
         "不是W600/W800固件"},
        {"one byte", Bytes{0x9F}, ImageVerdict::not_an_image, ImageDamage::none, ImageChip::unknown, 0, "不是W600/W800固件"},
        {"empty", Bytes{}, ImageVerdict::not_an_image, ImageDamage::none, ImageChip::unknown, 0, "不是W600/W800固件"},
        {"the magic alone", cut(app, 4), ImageVerdict::damaged, ImageDamage::header_cut, ImageChip::unknown, 1,
         "固件已损坏：文件在固件头中结束，4 B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageInfo info = inspect_image(c.bytes);
        EXPECT_EQ(info.verdict, c.verdict);
        EXPECT_EQ(info.damage, c.damage);
        EXPECT_EQ(info.chip(), c.chip);
        EXPECT_EQ(info.headers.size(), c.headers);
        EXPECT_EQ(info.file_size, c.bytes.size());
        EXPECT_EQ(image_summary(info), c.summary);
        // All the Chinese summaries above except that of the plain secboot contain this word, so a
        // summary left in Chinese shows up here.
        EXPECT_EQ(image_summary(info, Language::en).find("固件"), std::string::npos);
        const std::string english = image_summary_en(info);
        // This is the longer English report, not the status line. It must state the verdict, and
        // for a damaged image the reason that belongs to the expected damage.
        EXPECT_NE(english.find(c.verdict == ImageVerdict::sound         ? ": sound\n"
                               : c.verdict == ImageVerdict::damaged     ? image_damage_reason(c.damage)
                                                                        : "not a W600/W800 image"),
                  std::string::npos)
            << english;
    }
    // The same summaries from the entries' English; the version strings are the image's own.
    const std::map<std::string, std::string> in_english = {
        {"W600 application", "W600 application image (compressed) version G3.04.00 312.5 KB"},
        {"W600 .fls", "W600 .fls image 349.3 KB: secboot version SB1.0, application image (compressed) version G3.04.00"},
        {"W600 header checksum wrong", "Damaged image: header checksum wrong, 312.5 KB"},
        {"W600 body checksum wrong",
         "W600 application image (compressed) version G3.04.00 312.5 KB, Damaged image: body checksum wrong"},
        {"unknown magic", "Not a W600/W800 image"},
    };
    // The map's keys must match the rows' names. The count turns a renamed row or a mistyped key
    // into a failure; otherwise that text would silently go uncompared.
    std::size_t compared = 0;
    for (const Case& c : cases) {
        if (!in_english.contains(c.what)) continue;
        EXPECT_EQ(image_summary(inspect_image(c.bytes), Language::en), in_english.at(c.what)) << c.what;
        ++compared;
    }
    EXPECT_EQ(compared, in_english.size());
}

TEST(ImageHeader, ReadsTheFieldsOfEachHeader)
{
    const Bytes fls = w600_fls(w600_image(body_of(1000, 1), secboot), w600_image(body_of(4000, 2), padded_app));
    const ImageInfo info = inspect_image(fls);
    // An assertion that ends the test, because the indexing below would read outside the vector if
    // fewer headers were found.
    ASSERT_EQ(info.headers.size(), 3u);
    const ImageHeader& outer = info.headers[0];
    EXPECT_FALSE(outer.embedded);
    EXPECT_EQ(outer.address, 0x2000u);
    // The outer body is the whole flash image, so its length is everything behind the first 56
    // bytes.
    EXPECT_EQ(outer.length, fls.size() - 56);
    EXPECT_EQ(outer.body_offset, 56u);
    const ImageHeader& sb = info.headers[1];
    EXPECT_TRUE(sb.embedded);
    // Offsets of embedded headers are counted in the file, not in the flash: the secboot header at
    // flash offset 0 is at 56, and its body at 56 + 256 = 312.
    EXPECT_EQ(sb.offset, 56u);
    EXPECT_EQ(sb.kind, ImageKind::secboot);
    EXPECT_EQ(sb.version, "SB1.0");
    EXPECT_EQ(sb.address, 0x8002100u);
    EXPECT_EQ(sb.length, 1000u);
    EXPECT_EQ(sb.body_offset, 56u + 256);
    const ImageHeader& application = info.headers[2];
    EXPECT_EQ(application.offset, 56u + 0xE000);
    EXPECT_EQ(application.kind, ImageKind::application);
    EXPECT_TRUE(application.compressed);
    EXPECT_EQ(application.body_offset, 56u + 0xE000 + 256);
    EXPECT_EQ(application.length, 4000u);

    // Kind 0 with bits 4 and 8 set: an encrypted, signed secboot. The hex escape in the version
    // ends at the t; a letter from a to f there would be read as part of it.
    const ImageInfo w800 = inspect_image(w800_image(body_of(100), 0 | 1u << 4 | 1u << 8, "ver\x01tab  "));
    ASSERT_EQ(w800.headers.size(), 1u);
    const ImageHeader& h = w800.headers[0];
    EXPECT_EQ(h.chip, ImageChip::w800);
    EXPECT_EQ(h.kind, ImageKind::secboot);
    EXPECT_TRUE(h.encrypted);
    EXPECT_TRUE(h.signature);
    EXPECT_FALSE(h.compressed);
    EXPECT_EQ(h.version, "ver?tab") << "unprintable bytes shown as ?, trailing blanks dropped";
    EXPECT_EQ(h.body_offset, 64u);
}

TEST(ImageHeader, TheEnglishSummaryListsEveryHeader)
{
    const Bytes fls = w600_fls(w600_image(body_of(1000, 1), secboot), w600_image(body_of(4000, 2), padded_app));
    const std::string text = image_summary_en(inspect_image(fls));
    // rfind with position 0 matches only at the start of the text. The size is 56 + 0xE000 + 256 +
    // 4000 = 61656 bytes.
    EXPECT_EQ(text.rfind("W600 .fls image, 61656 bytes (60.2 KB): sound\n", 0), 0u) << text;
    EXPECT_NE(text.find("  header at 0x000000: W600 .fls header over the flash image, version \"fls\", run address 0x00002000"), std::string::npos) << text;
    EXPECT_NE(text.find("  header at 0x000038: W600 secboot, version \"SB1.0\", run address 0x08002100, body 1000 bytes at 0x000138"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  header at 0x00E038: W600 application, compressed, version \"G3.04.00\""), std::string::npos) << text;
}

TEST(ImageHeader, ChecksumIsCrc32WithoutTheFinalXor)
{
    // Listed one by one because a string literal would add its terminating zero to the checksummed
    // bytes.
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits. It includes the final
    // XOR, which is undone here to get the value the images store.
    EXPECT_EQ(image_crc(digits), 0xCBF43926u ^ 0xFFFFFFFFu);
    EXPECT_EQ(image_crc({}), 0xFFFFFFFFu);
}

TEST(ImageHeader, NamesTheChipsOfAMismatch)
{
    // The image's chip comes first and the module's second; both orders are tried, so swapped
    // arguments would fail.
    EXPECT_EQ(render(chip_mismatch_text(ImageChip::w800, ImageChip::w600), Language::zh), "固件是W800的，模块是W600");
    EXPECT_EQ(render(chip_mismatch_text(ImageChip::w600, ImageChip::w800), Language::zh), "固件是W600的，模块是W800");
    EXPECT_EQ(render(chip_mismatch_text(ImageChip::w800, ImageChip::w600), Language::en),
              "The image is for the W800, the module is a W600");
    // Only the case of the prefix tells the chips apart, so the comparison must stay
    // case-sensitive.
    EXPECT_EQ(chip_of_mac_prefix("MAC:286DCD5A0102"), ImageChip::w600);
    EXPECT_EQ(chip_of_mac_prefix("Mac:286DCD5A0102"), ImageChip::w800);
    EXPECT_EQ(chip_of_mac_prefix("mac:286DCD5A0102"), ImageChip::unknown);
    EXPECT_EQ(chip_of_mac_prefix(""), ImageChip::unknown);
}

TEST(ImageHeader, NamesTheBootloadersLetters)
{
    struct Letter {
        std::uint8_t byte;
        ImageChip module;
        const char* meaning;  // nullptr: none
        const char* english;
    };
    // P is the one letter here whose meaning depends on the module, and an unknown module gets
    // both readings. The rows with nullptr, among them the lower-case l, must yield no meaning.
    const Letter letters[] = {
        {'D', ImageChip::w600, "主机取消了传输", "the host cancelled the transfer"},
        {'E', ImageChip::w600, "模块收到NAK", "NAK"},
        {'F', ImageChip::w800, "模块等待数据超时", "the module timed out waiting for data"},
        {'G', ImageChip::w600, "数据包序号错误", "bad packet number"},
        {'H', ImageChip::w600, "数据包序号补码错误", "bad packet number complement"},
        {'I', ImageChip::w600, "固件太大", "image too large"},
        {'J', ImageChip::w600, "烧录地址错误", "bad address"},
        {'K', ImageChip::w600, "烧录地址未按页对齐", "address not page-aligned"},
        {'L', ImageChip::w800, "固件头校验错误", "header checksum error"},
        {'M', ImageChip::w600, "固件内容校验错误", "content checksum error"},
        {'P', ImageChip::w600, "secboot固件头校验错误", "secboot header checksum error"},
        {'P', ImageChip::w800, "固件不完整或缺少签名", "image incomplete or signature missing"},
        {'P', ImageChip::unknown, "secboot固件头校验错误(W600)或固件不完整、缺少签名(W800)",
         "secboot header checksum error (W600) or image incomplete, signature missing (W800)"},
        {'N', ImageChip::w600, nullptr, nullptr},
        {'l', ImageChip::w600, nullptr, nullptr},
        {'C', ImageChip::w600, nullptr, nullptr},
        {0x55, ImageChip::w800, nullptr, nullptr},
    };
    for (const Letter& l : letters) {
        SCOPED_TRACE(static_cast<char>(l.byte));
        const Text* meaning = bootloader_letter_meaning(l.byte, l.module);
        if (!l.meaning) {
            EXPECT_EQ(meaning, nullptr);
            // A row without a meaning has nothing more to compare, and its english is null too.
            continue;
        }
        // Stops the test on a missing meaning, before the pointer is dereferenced below.
        ASSERT_NE(meaning, nullptr);
        EXPECT_EQ(meaning->zh, l.meaning);
        EXPECT_EQ(meaning->en, l.english);
    }
}

}  // namespace
