// The bootloader port: a second driver for the COM port, used only by the
// firmware download. An exclusive raw handle (8N1, no flow control, DTR and
// RTS held de-asserted until uart_set_dtr / uart_set_rts change them), rate
// changes up to 2 000 000 baud, reads that poll or wait, writes that
// complete. At most one is open in the process; only the thread running the
// download uses it.
#pragma once

#include <atomic>
#include <chrono>

// Results of the calls below besides a count of bytes.
inline constexpr int uart_ok = 0;
inline constexpr int uart_error = -1;         // not open, refused by the port, or the device failed
inline constexpr int uart_unknown_rate = -2;  // uart_set_speed: none of the eleven rates
inline constexpr int uart_unreadable = -3;    // uart_set_speed: the port's settings cannot be read
// Results of uart_read besides a count of bytes.
inline constexpr int uart_no_data = -1;  // a polling read found nothing
inline constexpr int uart_failed = -2;   // the port failed (adapter gone, I/O error, not open)
inline constexpr int uart_silent = -3;   // a blocking read got no byte within its bound
inline constexpr int uart_stopped = -4;  // a blocking read ended because the run flag was cleared

// Opens "COM<n>" (the device of COM n, see serial/port_names.h) or a device
// path, locked against every other user, at 115200 8N1 with DTR and RTS
// de-asserted. Blocking reads end early once running reads 0 (the stop
// button of the download); it must outlive the open port. uart_ok, or
// uart_error (the reason on standard error, nothing left open).
int uart_open(const char* name, const std::atomic<int>& running);
// The same on fd, the terminal port's descriptor handed over for a download
// (already locked); fd belongs to this port from now on, and is closed when
// the result is uart_error.
int uart_open_handed(int fd, const std::atomic<int>& running);
// Waits until the written bytes are on the wire, then releases the port.
void uart_close();
// Waits until the written bytes are on the wire, then hands the descriptor
// (still locked) back to the caller; -1 when closed.
int uart_hand_back();
// uart_ok; uart_error if the port refused the settings; uart_unknown_rate
// for a rate outside the eleven (2000000 1000000 921600 460800 115200 38400
// 19200 9600 4800 2400 1200; port unchanged); uart_unreadable if the
// current settings cannot be read (or the port is not open).
int uart_set_speed(int rate);
// The rate last set, 0 when closed.
int uart_get_speed();
// Reads return at once with what has arrived. uart_ok or uart_error.
int uart_set_timeout();
// Non-zero flag: reads wait up to bound for their first byte (and end
// early when the run flag is cleared). Zero: reads poll.
void uart_set_block(int flag, std::chrono::milliseconds bound = std::chrono::milliseconds::zero());
// Drops everything received and not yet read.
void uart_clear();
// Up to n bytes: the count (at least 1) or one of the uart_* results above.
int uart_read(unsigned char* buffer, int n);
// All n bytes handed to the driver: n, or uart_error when the port failed
// or took nothing for the write-stall bound.
int uart_write(const unsigned char* bytes, int n);
// How long a write may take no byte before it fails: 10 s, or bound until
// the port closes (a test need not wait out a wedged adapter's bound).
void uart_set_write_stall_bound(std::chrono::milliseconds bound);
// Whether a read or write since the open found the port failed (an
// unplugged adapter): nothing more can be said to the module.
bool uart_lost();
// Non-zero asserts the line, zero clears it. uart_ok, or uart_error if the
// port refused (a pseudo-terminal has no modem lines).
int uart_set_rts(int on);
int uart_set_dtr(int on);
void delay_ms(int ms);
