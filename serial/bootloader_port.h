// The bootloader port: a second driver for the COM port, used only by the
// firmware download. An exclusive raw handle (8N1, no flow control, DTR and
// RTS held de-asserted until set_dtr / set_rts change them), rate changes up
// to 2 000 000 baud, reads that poll or wait, writes that complete. One
// object per port and download; only the thread running that download uses
// it, so several downloads on several ports can run in one process.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

// Results of the calls below besides a count of bytes.
inline constexpr int uart_ok = 0;
inline constexpr int uart_error = -1;         // not open, refused by the port, or the device failed
inline constexpr int uart_unknown_rate = -2;  // set_speed: none of the line rates
inline constexpr int uart_unreadable = -3;    // set_speed: the port's settings cannot be read
// Results of read besides a count of bytes.
inline constexpr int uart_no_data = -1;  // a polling read found nothing
inline constexpr int uart_failed = -2;   // the port failed (adapter gone, I/O error, not open)
inline constexpr int uart_silent = -3;   // a blocking read got no byte within its bound
inline constexpr int uart_stopped = -4;  // a blocking read ended because the run flag was cleared

// How the port was lost: the operation that found it failed and the
// system's reason (ETIMEDOUT for a write that stalled, EPIPE for a hang-up).
struct PortLoss {
    const char* operation = nullptr;  // "read" or "write"; nullptr while the port is healthy
    int error = 0;
};

class BootloaderPort {
public:
    // Blocking reads end early once running reads 0 (the stop button of
    // the download); it must outlive the port.
    explicit BootloaderPort(const std::atomic<int>& running);
    // Closes the port if it is still open.
    ~BootloaderPort();
    BootloaderPort(const BootloaderPort&) = delete;
    BootloaderPort& operator=(const BootloaderPort&) = delete;

    // Opens "COM<n>" (the device of COM n, see serial/port_names.h) or a
    // device path, locked against every other user, at 115200 8N1 with DTR
    // and RTS de-asserted. uart_ok, or uart_error (the reason on standard
    // error, nothing left open).
    int open(const char* name);
    // The same on fd, the terminal port's descriptor handed over for a
    // download (already locked); fd belongs to this port from now on, and is
    // closed when the result is uart_error.
    int open_handed(int fd);
    bool is_open() const { return fd_ >= 0; }
    // Waits until the written bytes are on the wire (at most a few seconds,
    // less once the run flag is cleared), then releases the port.
    void close();
    // Waits until the written bytes are on the wire, then hands the
    // descriptor (still locked) back to the caller; -1 when closed.
    int hand_back();

    // uart_ok; uart_error if the port refused the settings;
    // uart_unknown_rate for a rate that is none of the line rates
    // (serial/line_settings.h; port unchanged); uart_unreadable if the current settings cannot be read
    // (or the port is not open).
    int set_speed(int rate);
    // The rate last set, 0 when closed.
    int speed() const { return speed_; }
    // Reads return at once with what has arrived. uart_ok or uart_error.
    int set_timeout();
    // Drops everything received and not yet read.
    void clear();
    // Up to n bytes that have arrived, without waiting: the count (at least
    // 1), uart_no_data or uart_failed.
    int read(unsigned char* buffer, int n);
    // Up to n bytes, waiting until deadline for the first: the count (at
    // least 1), uart_silent once the deadline has passed, uart_stopped once
    // the run flag is cleared, or uart_failed. The deadline and the flag
    // come before the bytes that wait, so that a module that never stops
    // sending holds no loop of reads past its bound or the stop.
    int blocking_read(unsigned char* buffer, int n, std::chrono::steady_clock::time_point deadline);
    // All n bytes handed to the driver: n, or uart_error when the port
    // failed, took nothing for a whole write-stall bound, or the run flag
    // was cleared while the write waited for room (a stop: the port is
    // not lost). A write that finds room goes out after the stop too, so
    // that the bootloader can still be given back.
    int write(const unsigned char* bytes, int n);
    // How long a write may take no byte before it fails: 10 s, or bound
    // until the port closes (a test need not wait out a wedged adapter's bound).
    void set_write_stall_bound(std::chrono::milliseconds bound);
    // Whether a read or write since the open found the port failed (an
    // unplugged adapter): nothing more can be said to the module.
    bool lost() const { return loss_.operation != nullptr; }
    PortLoss loss() const { return loss_; }
    // Whether the run flag has been cleared.
    bool stop_requested() const { return running_.load() == 0; }
    // Asserts or clears the line. uart_ok, or uart_error if the port
    // refused (a pseudo-terminal has no modem lines).
    int set_rts(bool on);
    int set_dtr(bool on);

private:
    int take(int fd, const std::string& path);
    int mark_lost(const char* operation, int error, int result);
    int set_modem_line(int line, bool on);
    void drain_output();

    const std::atomic<int>& running_;
    int fd_ = -1;
    std::string device_;  // the open device, for error lines
    std::chrono::milliseconds write_stall_;
    int speed_ = 0;
    PortLoss loss_;
};

void delay_ms(int ms);
