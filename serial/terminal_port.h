// The terminal port: the COM port as the serial monitor thread, the command
// line and the AT exchanges use it (non-blocking, raw, 8N1).
#pragma once

#include <termios.h>


// Opens the device of COM comnum read-write, not as controlling terminal,
// non-blocking, locked against every other program (serial/port_lock.h),
// with every line-discipline function off; the descriptor or -1 (errno
// EBUSY when another program holds the port).
int open_terminal_port(int comnum);
// The whole open sequence of the monitor thread and of the reopen after a
// download: open_terminal_port, DTR and RTS cleared when asked, rate (from
// the rate table; another leaves the device's speed), 8N1. The descriptor
// or -1 (nothing reported).
int open_terminal_sequence(int comnum, bool clear_dtr_rts, int rate);
// The same sequence on fd, the port's descriptor handed back by a download
// (still locked), so that no other program can take the port in between;
// a fresh open when fd is -1. When COM comnum no longer leads to fd's
// device (the adapter was unplugged) fd is released and the result is -1.
int resume_terminal_sequence(int fd, int comnum, bool clear_dtr_rts, int rate);
// Sets one of the line rates (serial/line_settings.h); other rates leave the
// speed as it is.
void set_speed(int fd, int rate);
// Character size, parity, stop bits and the read time-out (VTIME 150, VMIN 0)
// applied at once: 1 on success, 0 on failure (reported on standard error).
int set_Parity(int fd, int databits, int stopbits, int parity);
// The fields that set_Parity changes, set in t; false, with the diagnostic on
// standard error, for a value it does not support.
bool set_line_fields(termios& t, int databits, int stopbits, int parity);
// 10 on success, the negative result of the failing call otherwise.
int set_uart_dtr(int fd, int on);
int set_uart_rts(int fd, int on);
// Reads and drops what waits in the input queue when it is called.
void ClearReceiveBuffer(int fd);
