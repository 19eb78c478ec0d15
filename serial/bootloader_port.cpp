#include "serial/bootloader_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "serial/port_lock.h"
#include "serial/port_names.h"

using namespace std::chrono_literals;

namespace {

// A rate a caller may ask for, and the termios speed programmed for it.
struct Rate {
    int baud;
    speed_t speed;
};
constexpr Rate uart_rates[] = {
    {2000000, B2000000}, {1000000, B1000000}, {921600, B921600}, {460800, B460800},
    {115200, B115200},   {38400, B38400},     {19200, B19200},   {9600, B9600},
    {4800, B4800},       {2400, B2400},       {1200, B1200},
};

// The stop button must end a blocking wait promptly; data ends it at once
// whatever this is, because poll() wakes on the first byte.
constexpr auto stop_check_interval = 20ms;
// No room in the output queue for this long: even at 1200 baud the queue
// drains a byte every 8 ms, so the adapter is wedged.
constexpr std::chrono::milliseconds default_write_stall_bound = 10s;
// The driver's output queue holds a few KiB, under half a second at 115200
// baud; a queue that has not emptied by then belongs to a wedged adapter.
constexpr auto close_drain_bound = 3s;

int uart_handle = -1;
std::string uart_device;                           // the open device, for error lines
const std::atomic<int>* uart_running = nullptr;    // blocking reads end when it reads 0
std::chrono::milliseconds uart_write_stall = default_write_stall_bound;
bool uart_blocking = false;                  // reads wait for their first byte
std::chrono::milliseconds uart_block = 0ms;  // how long a blocking read waits
int uart_speed = 0;
bool uart_port_lost = false;

int lost(int result)
{
    uart_port_lost = true;
    return result;
}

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

int set_modem_line(int line, int on)
{
    if (uart_handle < 0) return uart_error;
    return ioctl(uart_handle, on ? TIOCMBIS : TIOCMBIC, &line) == 0 ? uart_ok : uart_error;
}

// Waits for input up to the blocking bound; the uart_* result of the wait,
// or 1 when input is there.
int wait_readable()
{
    auto deadline = std::chrono::steady_clock::now() + uart_block;
    for (;;) {
        if (uart_running->load() == 0) return uart_stopped;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return uart_silent;
        pollfd p{uart_handle, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(std::min(left, std::chrono::milliseconds(stop_check_interval)).count()));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return uart_failed;
        if (r == 0) continue;
        if (p.revents & POLLIN) return 1;
        return uart_failed;  // hang-up or error without data
    }
}

}  // namespace

namespace {
// The device behind a descriptor, for the port's error lines.
std::string device_of_descriptor(int fd)
{
    char link[PATH_MAX];
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : "fd " + std::to_string(fd);
}

// Makes the open descriptor of path the port: locked, low latency, 115200,
// reads that return at once. Closes fd on failure.
int take_port(int fd, const std::string& path, const std::atomic<int>& running)
{
    if (uart_handle >= 0) {
        close(fd);
        return uart_error;
    }
    if (!lock_port(fd)) {
        report(path, "lock");
        close(fd);
        return uart_error;
    }
    ask_low_latency(fd);
    uart_handle = fd;
    uart_device = path;
    uart_running = &running;
    uart_port_lost = false;
    if (uart_set_speed(115200) != uart_ok || uart_set_timeout() != uart_ok) {
        release_port(fd);
        uart_handle = -1;
        uart_speed = 0;
        uart_running = nullptr;
        return uart_error;
    }
    return uart_ok;
}
}  // namespace

int uart_open(const char* name, const std::atomic<int>& running)
{
    if (uart_handle >= 0 || name == nullptr) return uart_error;
    std::string path = device_of(name);
    if (path.empty()) {
        std::fprintf(stderr, "bootloader port %s: no such port\n", name);
        return uart_error;
    }
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        report(path, "open");
        return uart_error;
    }
    return take_port(fd, path, running);
}

int uart_open_handed(int fd, const std::atomic<int>& running)
{
    if (fd < 0) return uart_error;
    return take_port(fd, device_of_descriptor(fd), running);
}

namespace {
// Waits until the output queue is on the wire, as tcdrain does, but not
// forever: a wedged adapter's queue is dropped at the bound.
void drain_output(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + close_drain_bound;
    int queued = 0;
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "bootloader port %s: %d bytes not sent before closing, dropped\n",
                         uart_device.c_str(), queued);
            tcflush(fd, TCOFLUSH);
            return;
        }
        std::this_thread::sleep_for(1ms);
    }
    // The queue is empty: what is left is the UART's own FIFO, moments long.
    tcdrain(fd);
}
}  // namespace

void uart_close()
{
    int fd = uart_hand_back();
    if (fd >= 0) release_port(fd);
}

int uart_hand_back()
{
    int fd = uart_handle;
    if (fd < 0) return -1;
    drain_output(fd);
    uart_handle = -1;
    uart_speed = 0;
    uart_running = nullptr;
    uart_write_stall = default_write_stall_bound;
    return fd;
}

int uart_set_speed(int rate)
{
    const Rate* entry = std::find_if(std::begin(uart_rates), std::end(uart_rates),
                                     [rate](const Rate& r) { return r.baud == rate; });
    if (entry == std::end(uart_rates)) return uart_unknown_rate;
    termios t{};
    if (uart_handle < 0 || tcgetattr(uart_handle, &t) != 0) return uart_unreadable;
    cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR);
    t.c_iflag |= IGNBRK;
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    set_read_returns_at_once(t);
    cfsetispeed(&t, entry->speed);
    cfsetospeed(&t, entry->speed);
    termios back{};
    if (tcsetattr(uart_handle, TCSANOW, &t) != 0 || tcgetattr(uart_handle, &back) != 0 ||
        cfgetospeed(&back) != entry->speed) {
        report(uart_device, "set speed");
        return uart_error;
    }
    // Setting a rate raises the modem lines on many drivers.
    clear_modem_lines(uart_handle);
    uart_speed = rate;
    return uart_ok;
}

int uart_get_speed()
{
    return uart_speed;
}

int uart_set_timeout()
{
    termios t{};
    if (uart_handle < 0 || tcgetattr(uart_handle, &t) != 0) return uart_error;
    set_read_returns_at_once(t);
    return tcsetattr(uart_handle, TCSANOW, &t) == 0 ? uart_ok : uart_error;
}

void uart_set_block(int flag, std::chrono::milliseconds bound)
{
    uart_blocking = flag != 0;
    uart_block = uart_blocking ? bound : 0ms;
}

void uart_clear()
{
    if (uart_handle >= 0) tcflush(uart_handle, TCIFLUSH);
}

int uart_read(unsigned char* buffer, int n)
{
    if (uart_handle < 0 || n <= 0) return uart_failed;
    for (;;) {
        ssize_t got = read(uart_handle, buffer, static_cast<std::size_t>(n));
        if (got > 0) return static_cast<int>(got);
        if (got == 0) return lost(uart_failed);  // hang-up: the adapter is gone
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return lost(uart_failed);
        if (!uart_blocking) return uart_no_data;
        int waited = wait_readable();
        if (waited == uart_failed) return lost(uart_failed);
        if (waited < 0) return waited;
    }
}

int uart_write(const unsigned char* bytes, int n)
{
    if (uart_handle < 0 || n < 0) return uart_error;
    int done = 0;
    auto stall_deadline = std::chrono::steady_clock::now() + uart_write_stall;
    while (done < n) {
        ssize_t put = write(uart_handle, bytes + done, static_cast<std::size_t>(n - done));
        if (put > 0) {
            done += static_cast<int>(put);
            stall_deadline = std::chrono::steady_clock::now() + uart_write_stall;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN) return lost(uart_error);
        if (std::chrono::steady_clock::now() >= stall_deadline) {
            std::fprintf(stderr, "bootloader port %s: no byte taken for %lld ms, write given up\n",
                         uart_device.c_str(), static_cast<long long>(uart_write_stall.count()));
            return lost(uart_error);
        }
        pollfd p{uart_handle, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(std::chrono::milliseconds(stop_check_interval).count())) < 0 && errno != EINTR)
            return uart_error;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return lost(uart_error);
    }
    return n;
}

void uart_set_write_stall_bound(std::chrono::milliseconds bound)
{
    uart_write_stall = bound;
}

bool uart_lost()
{
    return uart_port_lost;
}

int uart_set_rts(int on)
{
    return set_modem_line(TIOCM_RTS, on);
}

int uart_set_dtr(int on)
{
    return set_modem_line(TIOCM_DTR, on);
}

void delay_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
