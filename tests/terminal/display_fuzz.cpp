// The display pipeline on arbitrary chunk sequences: the first byte chooses
// the view mode, then each chunk is a length byte (taken modulo the largest
// read, plus one) followed by that many bytes. Every buffer must stay within
// its bounds (AddressSanitizer watches), the carried state must stay valid,
// and the view must stay near its limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "core/text_search.h"
#include "terminal/display.h"

namespace {
void check(bool ok)
{
    if (!ok) std::abort();
}

void show(ConsoleDisplay& display, HeadlessWindow& window, const uint8_t* data, int n)
{
    display.show_chunk(window, data, n);
    std::size_t normalised = strnlen(reinterpret_cast<const char*>(display.normalised), sizeof display.normalised);
    std::size_t stripped = strnlen(reinterpret_cast<const char*>(display.stripped), sizeof display.stripped);
    // A sequence carried over from the last chunk may be shown in front.
    check(normalised <= static_cast<std::size_t>(n) && stripped < normalised + escape_max);
    check(display.lastisr == 0 || display.lastisr == 1);
    check(display.lastlogkey >= 0 && display.lastlogkey <= 2);
    // The module's colour changes lie within the text shown, in order.
    check(display.sgr_mark_count >= 1 && display.sgr_marks[0].at == 0);
    for (std::size_t i = 1; i < display.sgr_mark_count; ++i)
        check(display.sgr_marks[i].at > display.sgr_marks[i - 1].at && display.sgr_marks[i].at <= stripped);
    check(window.text_length(idc::log_view) <= view_limit + 3 * max_chunk + max_chunk / 32 + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    HeadlessWindow window;
    ConsoleDisplay display;
    display.start((data[0] >> 1) & 1, data[0] & 1);
    std::size_t pos = 1;
    while (pos < size) {
        int want = data[pos++] % max_chunk + 1;
        int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(want), size - pos));
        if (n == 0) break;
        show(display, window, data + pos, n);
        pos += static_cast<std::size_t>(n);
    }
    // Plain copies of a whole input through the two text functions, also
    // beyond a single chunk's zero terminator.
    unsigned char src[max_chunk + 1] = {};
    unsigned char dst[max_chunk + 1];
    int n = static_cast<int>(std::min<std::size_t>(size, max_chunk));
    std::memcpy(src, data, static_cast<std::size_t>(n));
    display.trim_lrlf(src, n, dst);
    display.forget_escape_carry();
    display.trim_color(dst, n, src);
    const char* needle = reinterpret_cast<const char*>(src) + (n > 0 ? src[0] % (n + 1) : 0);
    const char* found = find_folded(reinterpret_cast<const char*>(dst), needle);
    check(!found || (found >= reinterpret_cast<const char*>(dst) && found <= reinterpret_cast<const char*>(dst) + max_chunk));
    return 0;
}
