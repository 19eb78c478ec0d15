// What both serial ports program into termios: the line rates they set and
// the raw mode they run the line in, so that the console and the download
// agree on every rate and every flag.
#pragma once

#include <termios.h>

#include <optional>
#include <vector>

// The termios speed of rate when it is one of the line rates; nothing for
// any other rate.
std::optional<speed_t> line_speed(int rate);
// The line rates, highest first: 2000000 1000000 921600 460800 115200 38400
// 19200 9600 4800 2400 1200 300.
std::vector<int> line_rates();
// Every line-discipline function off in t: no echo, no line editing, no
// signals, no CR/LF translation, no parity check, no software or hardware
// flow control, 8N1, receiver on, modem status lines ignored. The module's
// bytes arrive exactly as sent, and what is written reaches it exactly as
// given. Speed and read time-out stay as they are.
void make_raw(termios& t);
