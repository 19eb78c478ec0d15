// The bootloader port: a second driver for the COM port, used only by the
// firmware download. An exclusive raw handle (8N1, no flow control, DTR and
// RTS held de-asserted until uart_set_dtr / uart_set_rts change them), rate
// changes up to 2 000 000 baud, reads that poll or wait, writes that
// complete. At most one is open in the process; only the thread running the
// download uses it.
#pragma once

#include <chrono>

// Results of uart_read besides a count of bytes.
inline constexpr int uart_no_data = -1;  // a polling read found nothing
inline constexpr int uart_failed = -2;   // the port failed (adapter gone, I/O error, not open)
inline constexpr int uart_silent = -3;   // a blocking read got no byte within its bound
inline constexpr int uart_stopped = -4;  // a blocking read ended because entryupd was cleared

// Opens "COM<n>" (the device of COM n, see serial/port_names.h) or a device
// path, locked against every other user, at 115200 8N1 with DTR and RTS
// de-asserted. 0 on success; non-zero (and nothing left open) otherwise.
int uart_open(const char* name);
// The same on fd, the terminal port's descriptor handed over for a download
// (already locked); fd belongs to this port from now on, and is closed when
// the result is non-zero.
int uart_open_handed(int fd);
// Waits until the written bytes are on the wire, then releases the port.
void uart_close();
// Waits until the written bytes are on the wire, then hands the descriptor
// (still locked) back to the caller; -1 when closed.
int uart_hand_back();
// 0; -1 if the port refused the settings; -2 for a rate outside the eleven
// (2000000 1000000 921600 460800 115200 38400 19200 9600 4800 2400 1200,
// port unchanged); -3 if the current settings cannot be read.
int uart_set_speed(int rate);
// The rate last set, 0 when closed.
int uart_get_speed();
// Reads return at once with what has arrived. 0 or -1.
int uart_set_timeout();
// Non-zero flag: reads wait up to bound for their first byte (and end
// early when entryupd is cleared). Zero: reads poll.
void uart_set_block(int flag, std::chrono::milliseconds bound = std::chrono::milliseconds::zero());
// Drops everything received and not yet read.
void uart_clear();
// Up to n bytes: the count (at least 1) or one of the uart_* results above.
int uart_read(unsigned char* buffer, int n);
// All n bytes handed to the driver: n, or -1.
int uart_write(const unsigned char* bytes, int n);
// Whether a read or write since the open found the port failed (an
// unplugged adapter): nothing more can be said to the module.
bool uart_lost();
// Non-zero asserts the line, zero clears it. 0, or -1 if the port refused
// (a pseudo-terminal has no modem lines).
int uart_set_rts(int on);
int uart_set_dtr(int on);
void delay_ms(int ms);
