// Turns a rich edit's incoming bytes into UTF-8 text with the control's code
// page. It keeps the unfinished tail of a multi-byte character for the next
// call, so a character split across two chunks shows whole; bytes that can
// never form a character become U+FFFD.
#pragma once

#include <iconv.h>
#include <string>
#include <string_view>

#include "core/window_ops.h"

class TextDecoder {
public:
    explicit TextDecoder(CodePage page = CodePage::utf8);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // False when the platform cannot decode that code page.
    bool set_code_page(CodePage page);
    CodePage code_page() const { return page_; }
    // Decodes bytes, holding back an unfinished character.
    std::string decode(std::string_view bytes);

private:
    static constexpr std::size_t max_tail = 4;  // longest unfinished character kept
    CodePage page_;
    iconv_t cd_;
    std::string tail_;
};
