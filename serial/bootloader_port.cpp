#include "serial/bootloader_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "files/fd_io.h"
#include "serial/line_settings.h"
#include "serial/port_lock.h"
#include "serial/port_names.h"

using namespace std::chrono_literals;

namespace {

// No room in the output queue for this long: even at 1200 baud the queue
// drains a byte every 8 ms, so the adapter is wedged.
constexpr std::chrono::milliseconds default_write_stall_bound = 10s;
// The driver's output queue holds a few KiB, under half a second at 115200
// baud; a queue that has not emptied by then belongs to a wedged adapter.
constexpr auto close_drain_bound = 3s;
// Once the stop is pressed, a queue that does not move is given no longer.
constexpr auto stopped_drain_bound = 200ms;
// Once the driver's queue is empty the UART's own FIFO still holds up to
// this many bytes; they are waited for by the clock, as tcdrain would wait
// without a bound on a wedged adapter.
constexpr int uart_fifo_bytes = 128;

void report(const std::string& device, const char* what)
{
    std::fprintf(stderr, "bootloader port %s: %s: %s\n", device.c_str(), what, std::strerror(errno));
}

// Modem lines are cleared where the port has them; a pseudo-terminal has
// none and refuses, which is no error here.
void clear_modem_lines(int fd)
{
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &lines);
}

// A USB adapter's latency timer would add milliseconds to every
// acknowledged block; drivers that offer low latency get asked for it.
void ask_low_latency(int fd)
{
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) != 0) return;
    ss.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &ss);
}

std::string device_of(const char* name)
{
    if (name[0] == '/') return name;
    int n = parse_com_name(name);
    return n > 0 ? com_device_path(n) : std::string();
}

// The descriptor is non-blocking, so a read never waits. VMIN 1 rather
// than 0 makes an empty queue report EAGAIN, so that a read of 0 bytes
// means only one thing: the line was hung up.
void set_read_returns_at_once(termios& t)
{
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// Beyond the raw mode: a break is dropped rather than read as a zero byte
// in a reply, the last close leaves the modem lines as the line reset set
// them, and reads return at once.
void set_bootloader_line(termios& t)
{
    t.c_iflag |= IGNBRK;
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    set_read_returns_at_once(t);
}

// The device behind a descriptor, for the port's error lines.
std::string device_of_descriptor(int fd)
{
    std::error_code error;
    std::filesystem::path device = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return error || device.empty() ? "fd " + std::to_string(fd) : device.string();
}

}  // namespace

BootloaderPort::BootloaderPort(const std::atomic<int>& running)
    : running_(running), write_stall_(default_write_stall_bound)
{
}

BootloaderPort::~BootloaderPort()
{
    close();
}

// Makes the open descriptor of path the port: locked, low latency, 115200,
// reads that return at once. Closes fd on failure.
int BootloaderPort::take(int fd, const std::string& path)
{
    if (fd_ >= 0) {
        ::close(fd);
        return uart_error;
    }
    if (!lock_port(fd)) {
        report(path, "lock");
        ::close(fd);
        return uart_error;
    }
    ask_low_latency(fd);
    fd_ = fd;
    device_ = path;
    loss_ = {};
    if (set_speed(115200) != uart_ok || set_timeout() != uart_ok) {
        release_port(fd);
        fd_ = -1;
        speed_ = 0;
        return uart_error;
    }
    return uart_ok;
}

int BootloaderPort::open(const char* name)
{
    if (fd_ >= 0 || name == nullptr) return uart_error;
    std::string path = device_of(name);
    if (path.empty()) {
        std::fprintf(stderr, "bootloader port %s: no such port\n", name);
        return uart_error;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        report(path, "open");
        return uart_error;
    }
    return take(fd, path);
}

int BootloaderPort::open_handed(int fd)
{
    if (fd < 0) return uart_error;
    return take(fd, device_of_descriptor(fd));
}

// Waits until the output queue is on the wire, as tcdrain does, but not
// forever: a wedged adapter's queue is dropped at the bound, which the
// stop shortens.
void BootloaderPort::drain_output()
{
    const auto start = std::chrono::steady_clock::now();
    int queued = 0;
    while (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= close_drain_bound || (stop_requested() && waited >= stopped_drain_bound)) {
            std::fprintf(stderr, "bootloader port %s: %d bytes not sent before closing, dropped\n", device_.c_str(),
                         queued);
            tcflush(fd_, TCOFLUSH);
            return;
        }
        std::this_thread::sleep_for(1ms);
    }
    // The queue is empty: what is left is the UART's own FIFO, ten bits a byte.
    if (speed_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(uart_fifo_bytes * 10LL * 1000000 / speed_));
}

void BootloaderPort::close()
{
    int fd = hand_back();
    if (fd >= 0) release_port(fd);
}

int BootloaderPort::hand_back()
{
    int fd = fd_;
    if (fd < 0) return -1;
    drain_output();
    fd_ = -1;
    speed_ = 0;
    write_stall_ = default_write_stall_bound;
    return fd;
}

int BootloaderPort::set_speed(int rate)
{
    const std::optional<speed_t> speed = line_speed(rate);
    if (!speed) return uart_unknown_rate;
    termios t{};
    if (fd_ < 0 || tcgetattr(fd_, &t) != 0) return uart_unreadable;
    make_raw(t);
    set_bootloader_line(t);
    cfsetispeed(&t, *speed);
    cfsetospeed(&t, *speed);
    termios back{};
    if (tcsetattr(fd_, TCSANOW, &t) != 0 || tcgetattr(fd_, &back) != 0 || cfgetospeed(&back) != *speed) {
        report(device_, "set speed");
        return uart_error;
    }
    // Setting a rate raises the modem lines on many drivers.
    clear_modem_lines(fd_);
    speed_ = rate;
    return uart_ok;
}

int BootloaderPort::set_timeout()
{
    termios t{};
    if (fd_ < 0 || tcgetattr(fd_, &t) != 0) return uart_error;
    set_read_returns_at_once(t);
    return tcsetattr(fd_, TCSANOW, &t) == 0 ? uart_ok : uart_error;
}

void BootloaderPort::clear()
{
    if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

// The first failure names the device, the operation and the reason on
// standard error; the loss is kept for the download's outcome.
int BootloaderPort::mark_lost(const char* operation, int error, int result)
{
    if (!lost()) {
        loss_ = {operation, error};
        std::fprintf(stderr, "bootloader port %s: %s: %s\n", device_.c_str(), operation, io_reason(error));
    }
    return result;
}

int BootloaderPort::read(unsigned char* buffer, int n)
{
    if (fd_ < 0 || n <= 0) return uart_failed;
    for (;;) {
        ssize_t got = ::read(fd_, buffer, static_cast<std::size_t>(n));
        if (got > 0) return static_cast<int>(got);
        if (got == 0) return mark_lost("read", EPIPE, uart_failed);  // hang-up: the adapter is gone
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return mark_lost("read", errno, uart_failed);
        return uart_no_data;
    }
}

int BootloaderPort::blocking_read(unsigned char* buffer, int n, std::chrono::steady_clock::time_point deadline)
{
    if (fd_ < 0 || n <= 0) return uart_failed;
    IoResult r = read_some(fd_, buffer, static_cast<std::size_t>(n), deadline, &running_);
    if (r.ok()) return static_cast<int>(r.count);
    if (r.error == ETIMEDOUT) return uart_silent;
    if (r.error == ECANCELED) return uart_stopped;
    return mark_lost("read", r.error, uart_failed);
}

int BootloaderPort::write(const unsigned char* bytes, int n)
{
    if (fd_ < 0 || n < 0) return uart_error;
    std::size_t done = 0;
    const auto length = static_cast<std::size_t>(n);
    while (done < length) {
        // Each call has the whole bound for its first byte; one that moved
        // bytes before its bound passed has not stalled.
        IoResult r = write_all(fd_, bytes + done, length - done, deadline_in(write_stall_), &running_);
        done += r.count;
        if (r.ok() || (r.error == ETIMEDOUT && r.count > 0)) continue;
        // The stop ends a write that waits for room; the port is not lost.
        if (r.error == ECANCELED) return uart_error;
        if (r.error == ETIMEDOUT)
            std::fprintf(stderr, "bootloader port %s: no byte taken for %lld ms, write given up\n", device_.c_str(),
                         static_cast<long long>(write_stall_.count()));
        return mark_lost("write", r.error, uart_error);
    }
    return n;
}

void BootloaderPort::set_write_stall_bound(std::chrono::milliseconds bound)
{
    write_stall_ = bound;
}

int BootloaderPort::set_modem_line(int line, bool on)
{
    if (fd_ < 0) return uart_error;
    return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0 ? uart_ok : uart_error;
}

int BootloaderPort::set_rts(bool on)
{
    return set_modem_line(TIOCM_RTS, on);
}

int BootloaderPort::set_dtr(bool on)
{
    return set_modem_line(TIOCM_DTR, on);
}

void delay_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
