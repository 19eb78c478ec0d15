#include "terminal/display.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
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

// The 16 colours of the codes 30 to 37 and 90 to 97 (40 to 47, 100 to 107
// for the background), as the VGA palette has them: dark enough to read on
// the view's light background.
constexpr Rgb palette[16] = {
    rgb(0, 0, 0),       rgb(170, 0, 0),     rgb(0, 170, 0),     rgb(170, 85, 0),
    rgb(0, 0, 170),     rgb(170, 0, 170),   rgb(0, 170, 170),   rgb(170, 170, 170),
    rgb(85, 85, 85),    rgb(255, 85, 85),   rgb(85, 255, 85),   rgb(255, 255, 85),
    rgb(85, 85, 255),   rgb(255, 85, 255),  rgb(85, 255, 255),  rgb(255, 255, 255),
};

// Colour n of the 256 of "38;5;n": the 16 above, a 6 × 6 × 6 cube, 24 greys.
Rgb colour_256(int n)
{
    if (n < 16) return palette[n];
    if (n < 232) {
        constexpr unsigned level[6] = {0, 95, 135, 175, 215, 255};
        n -= 16;
        return rgb(level[n / 36], level[n / 6 % 6], level[n % 6]);
    }
    const unsigned grey = 8 + 10 * static_cast<unsigned>(n - 232);
    return rgb(grey, grey, grey);
}

// The numbers of a colour code ESC "[" p ; p … "m" (an empty one counts as
// 0), at most as many as fit in a sequence; false for any other sequence, or
// one with bytes besides digits and ";" (private and sub-parameter forms),
// which changes no colour.
struct SgrParameters {
    int value[escape_max] = {};
    std::size_t count = 0;
};
bool sgr_parameters(const unsigned char* seq, std::size_t length, SgrParameters& out)
{
    if (length < 3 || seq[length - 1] != 'm') return false;
    out.count = 1;
    for (std::size_t i = 2; i + 1 < length; ++i) {
        const unsigned char c = seq[i];
        if (c == ';') {
            out.value[out.count++] = 0;
        } else if (c >= '0' && c <= '9') {
            int& v = out.value[out.count - 1];
            v = std::min(v * 10 + (c - '0'), 100000);
        } else {
            return false;
        }
    }
    return true;
}

// The colour of "38;…" or "48;…" from p[at] on ("5;n" or "2;r;g;b"): the
// colour, and at moved to its last number; nullopt (at unchanged) when the
// numbers are missing or out of range.
std::optional<Rgb> extended_colour(const SgrParameters& p, std::size_t& at)
{
    if (at + 2 < p.count && p.value[at + 1] == 5 && p.value[at + 2] < 256) {
        at += 2;
        return colour_256(p.value[at]);
    }
    if (at + 4 < p.count && p.value[at + 1] == 2 && std::max({p.value[at + 2], p.value[at + 3], p.value[at + 4]}) < 256) {
        at += 4;
        return rgb(static_cast<unsigned>(p.value[at - 2]), static_cast<unsigned>(p.value[at - 1]),
                   static_cast<unsigned>(p.value[at]));
    }
    return std::nullopt;
}

void set_foreground(Sgr& s, Rgb colour)
{
    s.foreground = colour;
    s.foreground_set = true;
}

void set_background(Sgr& s, Rgb colour)
{
    s.background = colour;
    s.background_set = true;
}

void apply_sgr(Sgr& s, const SgrParameters& p)
{
    for (std::size_t i = 0; i < p.count; ++i) {
        const int v = p.value[i];
        if (v == 0) {
            s = Sgr{};
        } else if (v == 1 || v == 22) {
            s.bold = v == 1;
        } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
            set_foreground(s, palette[v % 10 + (v >= 90 ? 8 : 0)]);
        } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
            set_background(s, palette[v % 10 + (v >= 100 ? 8 : 0)]);
        } else if (v == 39) {
            s.foreground = black;
            s.foreground_set = false;
        } else if (v == 49) {
            s.background = 0;
            s.background_set = false;
        } else if (v == 38 || v == 48) {
            const std::optional<Rgb> c = extended_colour(p, i);
            // A broken colour leaves the rest of the code unread: the
            // numbers behind it cannot be told apart.
            if (!c) return;
            if (v == 38) set_foreground(s, *c);
            else set_background(s, *c);
        }
    }
}

// A sequence removed at byte at of the text without sequences: a colour
// code changes the state, and the colour from there on is marked. Two
// codes at one place leave one mark, so that the marks stay within the text.
void note_sequence(ConsoleDisplay& d, const unsigned char* seq, std::size_t length, std::size_t at)
{
    SgrParameters p;
    if (!d.colorlog || !sgr_parameters(seq, length, p)) return;
    apply_sgr(d.sgr, p);
    const SgrMark mark{at, d.sgr.colour(), d.sgr.set()};
    SgrMark& last = d.sgr_marks[d.sgr_mark_count - 1];
    if (last.at == at) last = mark;
    else if (last.colour != mark.colour || last.set != mark.set) d.sgr_marks[d.sgr_mark_count++] = mark;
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
    if (scan.kind == Escape::removed) {
        note_sequence(d, joined, scan.length, 0);
        return pos + (scan.length - carried);
    }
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
// pass over the text up to end (or its zero): the first position where any
// keyword starts is the earliest occurrence that searching for each keyword
// in turn would find.
int keyword_state(const char* text, const char** at, const char* end = nullptr)
{
    for (const char* p = text; p != end && *p != '\0'; ++p) {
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

// The chunk's text [text, text + length) line by line where the module's
// colours change in it (marks, the first at 0): a line with a character in
// a colour the module set, in this chunk or in the part of it shown before,
// shows the module's colours; every other line its keyword's colour, as
// colour_lines gives it.
void colour_module_lines(ColourRuns& runs, ConsoleDisplay& d, const char* text, std::size_t length)
{
    const SgrMark* mark = d.sgr_marks;
    const SgrMark* const marks_end = d.sgr_marks + d.sgr_mark_count;
    std::size_t from = 0;
    for (;;) {
        const void* lf = std::memchr(text + from, '\n', length - from);
        const std::size_t to = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) + 1 : length;
        bool coloured = d.line_coloured;
        for (const SgrMark* m = mark; !coloured && m != marks_end && (m == mark || m->at < to); ++m)
            coloured = m->set && to > from;
        if (coloured) {
            for (std::size_t at = from; at < to;) {
                const SgrMark* next = mark + 1;
                const std::size_t end = next != marks_end && next->at < to ? next->at : to;
                runs.add(std::string_view(text + at, end - at), mark->colour);
                at = end;
                if (end < to) mark = next;
            }
            d.lastlogkey = 0;
        } else {
            int state = d.lastlogkey;
            const char* at = nullptr;
            if (state == 0) state = keyword_state(text + from, &at, text + to);
            runs.add(std::string_view(text + from, to - from), colour_of(state));
            d.lastlogkey = lf ? 0 : state;
        }
        d.line_coloured = coloured && !lf;
        while (mark + 1 != marks_end && mark[1].at <= to) ++mark;
        if (!lf) {
            // The line goes on in the next read: the view's end in the
            // colour its text will have.
            if (coloured) runs.add({}, mark->colour);
            return;
        }
        from = to;
    }
}
}  // namespace

Rgb Sgr::colour() const
{
    Rgb c = foreground_set ? foreground : black;
    if (background_set) c = on_background(c, background);
    if (bold) c |= bold_flag;
    return c;
}

void ConsoleDisplay::start(bool colour, bool hex)
{
    colorlog = colour;
    hexshow = hex;
    lastisr = 0;
    lastlogkey = 0;
    forget_escape_carry();
    sgr = Sgr{};
    line_coloured = false;
    sgr_mark_count = 0;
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
    sgr_marks[0] = {0, sgr.colour(), sgr.set()};
    sgr_mark_count = 1;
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
        note_sequence(*this, esc, scan.length, static_cast<std::size_t>(out - dst));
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

void ConsoleDisplay::show_sent(Window& window, std::string_view line)
{
    std::string shown = line_open ? "\n> " : "> ";
    shown.append(line).push_back('\n');
    line_open = false;
    const ColourSpan all[] = {{shown.size(), sent_colour}};
    window.append_chunk(idc::log_view, {shown, all, colorlog ? logcf : black, static_cast<int>(shown.size())});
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
    if (const std::size_t shown = std::strlen(text); hexshow || shown > 0) line_open = !hexshow && text[shown - 1] != '\n';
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
        if (sgr_mark_count == 1 && !sgr_marks[0].set && !line_coloured) colour_lines(runs, lastlogkey, text);
        else colour_module_lines(runs, *this, text, std::strlen(text));
        runs.show(window, trim);
    }
}
