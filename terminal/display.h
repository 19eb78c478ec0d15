// The display pipeline: every chunk read from the module goes into the log
// view idc::log_view, line ends normalised, terminal colour codes removed,
// shown plain, with its error and warning lines coloured, or as hex.
// It runs on the monitor thread only and carries its state from one chunk to
// the next in its ConsoleDisplay: lastisr (the chunk ended in CR), lastlogkey
// (the colour of a line that has not reached its LF yet), logcf and the
// escape sequence that a chunk ended in.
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

// The longest ESC "[" sequence, its final byte included; a longer run is no
// sequence and is shown as it is.
inline constexpr std::size_t escape_max = 32;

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
    // zero-terminated.
    unsigned char* trim_color(const unsigned char* src, int n, unsigned char* dst);
    // Shows what follows in colour or plain, as text or hex, as the user
    // switched while the port is open: a CR or a sequence carried over
    // stays; colouring starts afresh at the next line.
    void switch_view(bool colour, bool hex);
    // Drops a carried sequence: the next text starts afresh (a port came back).
    void forget_escape_carry();
    // Shows the n bytes of data (1 ≤ n ≤ max_chunk) in the log view as
    // hexshow and colorlog say, after trimming the view's head, and scrolls
    // the view to its end.
    void show_chunk(Window& window, const unsigned char* data, int n);

    bool colorlog = false;  // "彩色日志"
    bool hexshow = false;   // "16进制显示"
    Rgb logcf = black;      // colour of the text appended to the log view
    int lastisr = 0;        // the previous chunk ended in CR
    int lastlogkey = 0;     // colour carried into the next chunk: 0 none, 1 red, 2 blue
    unsigned char escape_carry[escape_max] = {};  // a sequence the last chunk ended in
    std::size_t escape_carried = 0;               // its length, 0 when none

    // The last chunk shown, at each step: its line ends normalised, its
    // sequences removed, its hex view.
    unsigned char normalised[max_chunk + 1] = {};
    unsigned char stripped[escape_max + max_chunk + 1] = {};
    char hex[hex_view_size(max_chunk)] = {};
};
