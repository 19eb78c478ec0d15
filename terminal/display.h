// The display pipeline: every chunk read from the module goes into the log
// view idc::log_view, line ends normalised, terminal control sequences
// removed, shown plain, in colour (the module's own colour codes, and the
// error and warning lines it did not colour), or as hex.
// It runs on the monitor thread only and carries its state from one chunk to
// the next in its ConsoleDisplay: lastisr (the chunk ended in CR), lastlogkey
// (the colour of a line that has not reached its LF yet), logcf, the
// module's colour state and the escape sequence that a chunk ended in.
#pragma once

#include <cstddef>

#include "core/colour.h"
#include "core/window_ops.h"
#include "serial/hex_view.h"

// The longest read of the terminal port.
inline constexpr int max_chunk = 1008;

inline constexpr Rgb black = rgb(0, 0, 0);
inline constexpr Rgb red = rgb(255, 0, 0);
inline constexpr Rgb blue = rgb(0, 0, 255);
// The lines the user sent, as the local echo shows them.
inline constexpr Rgb sent_colour = rgb(0, 128, 128);

// The longest ESC "[" sequence, its final byte included; a longer run is no
// sequence and is shown as it is.
inline constexpr std::size_t escape_max = 32;

// What the module's colour codes (ESC "[" … "m") have set, as a terminal
// keeps it from one code to the next until a reset (ESC "[0m", ESC "[m").
struct Sgr {
    Rgb foreground = black;
    Rgb background = 0;
    bool foreground_set = false;
    bool background_set = false;
    bool bold = false;

    // The colour of the text in this state: black on the view's own
    // background unless set.
    Rgb colour() const;
    // Anything set: text in this state is the module's own colouring.
    bool set() const { return foreground_set || background_set || bold; }
};

// From this byte of the text without sequences on, the text is in this
// colour, the module's (set) or none (not set).
struct SgrMark {
    std::size_t at;
    Rgb colour;
    bool set;
};

// The pipeline of one console, with what it carries from one chunk to the
// next.
class ConsoleDisplay {
public:
    // The pipeline starts afresh, as a port opened: no CR, colour or
    // sequence carried over, coloured appends black until a keyword line;
    // the chunks shown in colour ("彩色日志") or as hex ("16进制显示").
    void start(bool colour, bool hex);
    // Normalises the line ends of the n bytes of src into dst (room for
    // n + 1): CR LF becomes LF, or, in a rest without any CR LF, LF CR
    // becomes LF; a CR at the very end becomes LF and sets lastisr, so that
    // an LF opening the next chunk is dropped. Searches stop at a zero byte.
    // Returns dst, zero-terminated.
    unsigned char* trim_lrlf(const unsigned char* src, int n, unsigned char* dst);
    // Copies the zero-terminated text of src (at most n bytes) into dst
    // without its ESC "[" sequences (colour codes, erase-line, cursor moves
    // …), each ending at its final byte (0x40 to 0x7E), the text behind it
    // kept. A sequence that the text ends in is carried over to the next
    // call and removed whole there, or shown then if it turns out to be
    // none. dst has room for escape_max + n + 1 bytes. Returns dst,
    // zero-terminated. With colorlog, the colour codes among the sequences
    // change sgr, and sgr_marks say where in dst the colour changes, the
    // first mark at 0 holding the state the text starts in.
    unsigned char* trim_color(const unsigned char* src, int n, unsigned char* dst);
    // Shows what follows in colour or plain, as text or hex, as the user
    // switched while the port is open: a CR or a sequence carried over
    // stays; colouring starts afresh at the next line.
    void switch_view(bool colour, bool hex);
    // Shows a line the user sent (the local echo) on a line of its own,
    // marked "> " and in sent_colour; the module's text goes on in its own
    // colour behind it.
    void show_sent(Window& window, std::string_view line);
    // Drops a carried sequence: the next text starts afresh (a port came back).
    void forget_escape_carry();
    // Shows the n bytes of data (1 ≤ n ≤ max_chunk) in the log view as
    // hexshow and colorlog say, after trimming the view's head, and scrolls
    // the view to its end. In colour, a line with a character the module
    // coloured shows the module's colours, black where it set none; every
    // other line is coloured by its keywords.
    void show_chunk(Window& window, const unsigned char* data, int n);

    bool line_open = false;  // the view's last line has no line end yet
    bool colorlog = false;  // "彩色日志"
    bool hexshow = false;   // "16进制显示"
    Rgb logcf = black;      // colour of the text appended to the log view
    int lastisr = 0;        // the previous chunk ended in CR
    int lastlogkey = 0;     // colour carried into the next chunk: 0 none, 1 red, 2 blue
    unsigned char escape_carry[escape_max] = {};  // a sequence the last chunk ended in
    std::size_t escape_carried = 0;               // its length, 0 when none
    Sgr sgr;                     // the module's colour state after the last chunk
    bool line_coloured = false;  // the unfinished line holds a character the module coloured

    // The last chunk shown, at each step: its line ends normalised, its
    // sequences removed, its hex view.
    unsigned char normalised[max_chunk + 1] = {};
    unsigned char stripped[escape_max + max_chunk + 1] = {};
    // Where the colour changes in stripped, at distinct places within it.
    SgrMark sgr_marks[escape_max + max_chunk + 1] = {};
    std::size_t sgr_mark_count = 0;
    char hex[hex_view_size(max_chunk)] = {};
};
