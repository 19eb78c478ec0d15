/*
 * Converts chunks of bytes to UTF-8 through one iconv descriptor. Each decode call puts the bytes
 * held in tail_ before the new ones, converts them, and leaves an unfinished end in tail_, so
 * chunks must arrive in stream order; a change of code page drops that tail.
 */
#include "core/text_decoder.h"

#include <cerrno>

namespace {
const char* iconv_name(CodePage page)
{
    return page == CodePage::gb2312 ? "GB2312" : "UTF-8";
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Bytes below 0x80 are the same characters in UTF-8 and in GB2312, one byte
// each: a console's usual chunk needs no conversion.
bool all_ascii(std::string_view bytes)
{
    unsigned char seen = 0;
    for (unsigned char c : bytes) seen |= c;
    return seen < 0x80;
}
}  // namespace

TextDecoder::TextDecoder(CodePage page) : page_(page), cd_(iconv_open("UTF-8", iconv_name(page))) {}

TextDecoder::~TextDecoder()
{
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
}

bool TextDecoder::set_code_page(CodePage page)
{
    // The new descriptor is opened before the old one is closed, so a refusal leaves descriptor,
    // page and tail as they were.
    iconv_t fresh = iconv_open("UTF-8", iconv_name(page));
    if (fresh == reinterpret_cast<iconv_t>(-1)) return false;
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    cd_ = fresh;
    page_ = page;
    tail_.clear();
    return true;
}

std::string TextDecoder::decode(std::string_view bytes)
{
    // The shortcut needs an empty tail: held bytes must come out before the new ones.
    if (tail_.empty() && all_ascii(bytes)) return std::string(bytes);
    std::string in = tail_;
    in.append(bytes);
    tail_.clear();
    std::string out;
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
        out.reserve(in.size());
        for (unsigned char c : in) out.append(c < 0x80 ? std::string(1, char(c)) : std::string(replacement));
        return out;
    }
    out.reserve(in.size() + 16);
    char* src = in.data();
    std::size_t left = in.size();
    char buf[4096];
    while (left > 0) {
        char* dst = buf;
        std::size_t room = sizeof buf;
        std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno == EINVAL && left <= max_tail) {  // unfinished character at the end
            tail_.assign(src, left);
            break;
        }
        out.append(replacement);  // EILSEQ, or an impossible long tail
        // Skipping one byte lets the rest still decode: 'A', 0xFF, 'B' gives A, U+FFFD, B.
        ++src;
        --left;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}
