// The display pipeline: every chunk read from the module goes from combuf
// into the log view idc::log_view, line ends normalised, terminal colour codes
// removed, shown plain, with its error and warning lines coloured, or as hex.
// It runs on the monitor thread only and carries its state from one chunk to
// the next in core/state: lastisr (the chunk ended in CR), lastlogkey (the
// colour of a line that has not reached its LF yet), logcf and the escape
// sequence that a chunk ended in.
#pragma once

#include "core/state.h"
#include "core/window_ops.h"

// The longest read of the terminal port; the chunk buffers hold it and a zero.
inline constexpr int max_chunk = 1008;

inline constexpr Rgb black = rgb(0, 0, 0);
inline constexpr Rgb red = rgb(255, 0, 0);
inline constexpr Rgb blue = rgb(0, 0, 255);

// Normalises the line ends of the n bytes of src into dst (room for n + 1):
// CR LF becomes LF, or, in a rest without any CR LF, LF CR becomes LF; a CR
// at the very end becomes LF and sets lastisr, so that an LF opening the next
// chunk is dropped. Searches stop at a zero byte. Returns dst, zero-terminated.
unsigned char* trim_lrlf(const unsigned char* src, int n, unsigned char* dst);
// Copies the zero-terminated text of src (at most n bytes) into dst without
// its ESC "[" sequences (colour codes, erase-line, cursor moves …), each
// ending at its final byte (0x40 to 0x7E), the text behind it kept. A
// sequence that the text ends in is carried over to the next call and
// removed whole there, or shown then if it turns out to be none. dst has
// room for escape_max + n + 1 bytes. Returns dst, zero-terminated.
unsigned char* trim_color(const unsigned char* src, int n, unsigned char* dst);
// Drops a carried sequence: the next text starts afresh (a port came back).
void forget_escape_carry();
// The pipeline starts afresh, as a port opened: no CR, colour or sequence
// carried over, coloured appends black until a keyword line.
void start_display();

// Shows the n bytes of combuf (1 ≤ n ≤ max_chunk, zero behind them) in the
// log view as hexshow and colorlog say, after trimming the view's head, and
// scrolls the view to its end.
void show_chunk(Window& window, int n);
