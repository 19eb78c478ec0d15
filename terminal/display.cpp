#include "terminal/display.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "core/control_ids.h"
#include "core/text_search.h"
#include "serial/hex_view.h"

namespace {
struct Keyword {
    const char* text;
    int state;  // 1 red, 2 blue
};
// Searched in this order; the earliest occurrence in the text decides.
constexpr Keyword keywords[] = {{"Fatal", 1}, {"Error", 1}, {"Fail", 1}, {"ERR", 1}, {"Warn", 2}};

int clamp_chunk(int n)
{
    return std::clamp(n, 0, max_chunk);
}

// First position of the byte pair a b in [from, to), or nullptr.
const unsigned char* find_pair(const unsigned char* from, const unsigned char* to, unsigned char a,
                               unsigned char b)
{
    for (const unsigned char* p = from; p + 1 < to; ++p)
        if (p[0] == a && p[1] == b) return p;
    return nullptr;
}

unsigned char* copy_range(const unsigned char* from, const unsigned char* to, unsigned char* out)
{
    std::size_t len = static_cast<std::size_t>(to - from);
    std::memmove(out, from, len);
    return out + len;
}

constexpr unsigned char ESC = 0x1B;

enum class Escape {
    removed,     // a whole sequence, up to and with its final byte
    unfinished,  // the text ends inside it
    shown,       // not a sequence: the ESC stays as text
};
struct EscapeScan {
    Escape kind;
    std::size_t length;  // bytes removed, or the bytes up to the text's end
};

// Looks at the ESC at p: ESC "[", parameter and intermediate bytes (0x20 to
// 0x3F), one final byte (0x40 to 0x7E), as terminals read it, in at most
// escape_max bytes. Any other byte on the way, or a longer run, means that
// it was no sequence.
EscapeScan scan_escape(const unsigned char* p, const unsigned char* end)
{
    std::size_t available = static_cast<std::size_t>(end - p);
    if (available < 2) return {Escape::unfinished, available};
    if (p[1] != '[') return {Escape::shown, 1};
    for (std::size_t i = 2; i < std::min(available, escape_max); ++i) {
        if (p[i] >= 0x40 && p[i] <= 0x7E) return {Escape::removed, i + 1};
        if (p[i] < 0x20 || p[i] > 0x3F) return {Escape::shown, 1};
    }
    if (available < escape_max) return {Escape::unfinished, available};
    return {Escape::shown, 1};
}

// The carried sequence goes on at the start of the text [pos, end): returns
// where the text's own scan starts, having written the carried bytes to
// *out when they turned out to be no sequence.
const unsigned char* continue_carried(ConsoleDisplay& d, const unsigned char* pos, const unsigned char* end,
                                      unsigned char*& out)
{
    unsigned char (&escape_carry)[escape_max] = d.escape_carry;
    std::size_t& escape_carried = d.escape_carried;
    if (escape_carried == 0) return pos;
    unsigned char joined[2 * escape_max];
    std::size_t taken = std::min(static_cast<std::size_t>(end - pos), escape_max);
    std::memcpy(joined, escape_carry, escape_carried);
    std::memcpy(joined + escape_carried, pos, taken);
    std::size_t carried = escape_carried;
    escape_carried = 0;
    EscapeScan scan = scan_escape(joined, joined + carried + taken);
    if (scan.kind == Escape::removed) return pos + (scan.length - carried);
    if (scan.kind == Escape::unfinished) {
        std::memcpy(escape_carry, joined, scan.length);
        escape_carried = scan.length;
        return end;
    }
    out = copy_range(escape_carry, escape_carry + carried, out);
    return pos;
}

Rgb colour_of(int state)
{
    return state == 1 ? red : state == 2 ? blue : black;
}

// Collects the colour spans of one chunk's text, in order: text that
// follows on text of the same colour joins its span. The chunk then reaches
// the view as one operation (Window::append_chunk), however many lines it
// holds; the view shows the same text in the same colours.
// The colour of the last line, even of an empty rest behind a line end, is
// left at the view's end, where text appended without a colour takes it.
class ColourRuns {
public:
    ColourRuns(const char* text, Rgb& logcf) : text_(text), logcf_(logcf) {}
    ColourRuns(const ColourRuns&) = delete;
    ColourRuns& operator=(const ColourRuns&) = delete;

    // text lies in the chunk's text, right behind what was added before.
    void add(std::string_view text, Rgb colour)
    {
        logcf_ = colour;
        if (text.empty()) return;
        const std::size_t end = static_cast<std::size_t>(text.data() + text.size() - text_);
        if (count_ > 0 && spans_[count_ - 1].colour == colour) spans_[count_ - 1].end = end;
        else spans_[count_++] = {end, colour};
    }
    void show(Window& window, int trim) const
    {
        const std::size_t length = count_ > 0 ? spans_[count_ - 1].end : 0;
        window.append_chunk(idc::log_view, {std::string_view(text_, length),
                                            std::span<const ColourSpan>(spans_, count_), logcf_, trim});
    }

private:
    const char* text_;
    Rgb& logcf_;
    // A span holds at least one byte of the chunk's text.
    ColourSpan spans_[sizeof ConsoleDisplay::stripped];
    std::size_t count_ = 0;
};

// Folded first letters of the keywords: most positions of a text start no
// keyword, and one look at this table says so.
struct FirstLetters {
    bool letter[256] = {};
    constexpr FirstLetters()
    {
        for (const Keyword& k : keywords) letter[static_cast<unsigned char>(fold_ascii(k.text[0]))] = true;
    }
};
constexpr FirstLetters first_letters;

// The keyword that starts at p, or nullptr: the comparison of
// find_folded, tried for every keyword at one position.
const Keyword* keyword_at(const char* p)
{
    if (!first_letters.letter[static_cast<unsigned char>(fold_ascii(*p))]) return nullptr;
    for (const Keyword& k : keywords)
        if (starts_with_folded(p, k.text)) return &k;
    return nullptr;
}

// Colour state of the earliest keyword in text and where it starts, in one
// pass over the text: the first position where any keyword starts is the
// earliest occurrence that searching for each keyword in turn would find.
int keyword_state(const char* text, const char** at)
{
    for (const char* p = text; *p != '\0'; ++p) {
        if (const Keyword* k = keyword_at(p)) {
            *at = p;
            return k->state;
        }
    }
    *at = nullptr;
    return 0;
}

// Appends the zero-terminated text line by line: a line holding a keyword in
// its colour from its first byte through its LF, every other line black. A
// coloured line without LF passes its colour on to the next chunk.
void colour_lines(ColourRuns& runs, int& lastlogkey, const char* text)
{
    for (;;) {
        int state = lastlogkey;
        if (state == 0) {
            const char* at = nullptr;
            state = keyword_state(text, &at);
            const char* lf;
            while (state != 0 && (lf = std::strchr(text, '\n')) && lf < at) {
                runs.add(std::string_view(text, static_cast<std::size_t>(lf + 1 - text)), black);
                text = lf + 1;
            }
        }
        if (state == 0) {
            runs.add(text, black);
            lastlogkey = 0;
            return;
        }
        const char* lf = std::strchr(text, '\n');
        if (!lf) {
            runs.add(text, colour_of(state));
            lastlogkey = state;
            return;
        }
        runs.add(std::string_view(text, static_cast<std::size_t>(lf + 1 - text)), colour_of(state));
        text = lf + 1;
        lastlogkey = 0;
    }
}
}  // namespace

void ConsoleDisplay::start(bool colour, bool hex)
{
    colorlog = colour;
    hexshow = hex;
    lastisr = 0;
    lastlogkey = 0;
    forget_escape_carry();
    logcf = black;
}

void ConsoleDisplay::switch_view(bool colour, bool hex)
{
    colorlog = colour;
    hexshow = hex;
    lastlogkey = 0;
    logcf = black;
}

unsigned char* ConsoleDisplay::trim_lrlf(const unsigned char* src, int n, unsigned char* dst)
{
    const unsigned char* pos = src;
    const unsigned char* end = src + clamp_chunk(n);
    if (lastisr) {
        lastisr = 0;
        if (pos < end && *pos == '\n') ++pos;
    }
    const unsigned char* zero = static_cast<const unsigned char*>(std::memchr(pos, 0, static_cast<std::size_t>(end - pos)));
    const unsigned char* text_end = zero ? zero : end;
    unsigned char* out = dst;
    for (;;) {
        const unsigned char* pair = find_pair(pos, text_end, '\r', '\n');
        if (!pair) pair = find_pair(pos, text_end, '\n', '\r');
        if (!pair) break;
        out = copy_range(pos, pair, out);
        *out++ = '\n';
        pos = pair + 2;
    }
    out = copy_range(pos, end, out);
    if (out > dst && out[-1] == '\r') {
        out[-1] = '\n';
        lastisr = 1;
    }
    *out = 0;
    return dst;
}

unsigned char* ConsoleDisplay::trim_color(const unsigned char* src, int n, unsigned char* dst)
{
    const unsigned char* end = src + strnlen(reinterpret_cast<const char*>(src), static_cast<std::size_t>(clamp_chunk(n)));
    unsigned char* out = dst;
    const unsigned char* pos = continue_carried(*this, src, end, out);
    const unsigned char* from = pos;
    while (const void* found = std::memchr(from, ESC, static_cast<std::size_t>(end - from))) {
        const auto* esc = static_cast<const unsigned char*>(found);
        EscapeScan scan = scan_escape(esc, end);
        if (scan.kind == Escape::shown) {
            from = esc + scan.length;
            continue;
        }
        out = copy_range(pos, esc, out);
        if (scan.kind == Escape::unfinished) {
            std::memcpy(escape_carry, esc, scan.length);
            escape_carried = scan.length;
            pos = end;
            break;
        }
        pos = from = esc + scan.length;
    }
    out = copy_range(pos, end, out);
    *out = 0;
    return dst;
}

void ConsoleDisplay::forget_escape_carry()
{
    escape_carried = 0;
}

void ConsoleDisplay::show_chunk(Window& window, const unsigned char* data, int n)
{
    n = clamp_chunk(n);
    // 3 × n keeps appending cheap; deleting at least the excess keeps the
    // view bounded in the hex view, whose text is longer than 3 × n. One
    // step on the UI thread: the chunk need not wait for the view's length.
    const int trim = 3 * n;
    trim_lrlf(data, n, normalised);
    trim_color(normalised, n, stripped);
    const char* text = reinterpret_cast<const char*>(stripped);
    if (hexshow) {
        // In the view's default colour: a dump is no error line, whatever
        // colour the view's end was left in.
        const int len = hex_view(data, n, hex);
        const ColourSpan all[] = {{static_cast<std::size_t>(len), black}};
        window.append_chunk(idc::log_view, {std::string_view(hex, static_cast<std::size_t>(len)), all, std::nullopt, trim});
    } else if (!colorlog) {
        window.append_chunk(idc::log_view, {text, {}, std::nullopt, trim});
    } else {
        ColourRuns runs(text, logcf);
        colour_lines(runs, lastlogkey, text);
        runs.show(window, trim);
    }
}
