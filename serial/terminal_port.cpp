#include "serial/terminal_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "serial/line_settings.h"
#include "serial/port_lock.h"
#include "serial/port_names.h"

namespace {
// The fields that decide what the line carries; a driver that quietly keeps
// another value in one of them has not taken the settings.
constexpr tcflag_t line_cflags = CSIZE | PARENB | PARODD | CSTOPB | CREAD | CLOCAL | CRTSCTS;

bool settings_match(const termios& want, const termios& got)
{
    return want.c_iflag == got.c_iflag && want.c_oflag == got.c_oflag && want.c_lflag == got.c_lflag &&
           (want.c_cflag & line_cflags) == (got.c_cflag & line_cflags) &&
           cfgetospeed(&want) == cfgetospeed(&got) && want.c_cc[VMIN] == got.c_cc[VMIN] &&
           want.c_cc[VTIME] == got.c_cc[VTIME];
}

// Applies the settings at once and reads them back. A refusal is printed with
// the system's reason under label, as perror does; settings that the driver
// accepted but changed are reported as such.
bool apply_now(int fd, const termios& want, const char* label)
{
    if (tcsetattr(fd, TCSANOW, &want) != 0) {
        std::perror(label);
        return false;
    }
    termios got{};
    if (tcgetattr(fd, &got) != 0 || !settings_match(want, got))
        std::fprintf(stderr, "%s: the device did not take the settings\n", label);
    return true;
}

// The raw mode of serial/line_settings.h: the module's bytes reach the
// display exactly as sent, and what the user sends reaches the module
// exactly as typed.
void set_raw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        std::perror("SetupSerial raw");
        return;
    }
    make_raw(t);
    apply_now(fd, t, "SetupSerial raw");
}

int set_modem_line(int fd, int bit, int on)
{
    int lines = 0;
    int rc = ioctl(fd, TIOCMGET, &lines);
    if (rc < 0) return rc;
    if (on)
        lines |= bit;
    else
        lines &= ~bit;
    rc = ioctl(fd, TIOCMSET, &lines);
    return rc == 0 ? 10 : rc;
}
}  // namespace

int open_terminal_port(int comnum)
{
    std::string path = com_device_path(comnum);
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!lock_port(fd)) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    set_raw(fd);
    return fd;
}

namespace {
void apply_open_settings(int fd, bool clear_dtr_rts, int rate)
{
    if (clear_dtr_rts) {
        set_uart_dtr(fd, 0);
        set_uart_rts(fd, 0);
    }
    set_speed(fd, rate);
    set_Parity(fd, 8, 1, 'n');
}

// Whether COM comnum still names the device that fd is open on: an
// unplugged adapter's device is gone, a pseudo-terminal's link removed.
bool still_the_device(int fd, int comnum)
{
    std::string path = com_device_path(comnum);
    struct stat now, held;
    termios t{};
    return !path.empty() && stat(path.c_str(), &now) == 0 && fstat(fd, &held) == 0 && now.st_rdev == held.st_rdev &&
           tcgetattr(fd, &t) == 0;
}
}  // namespace

int open_terminal_sequence(int comnum, bool clear_dtr_rts, int rate)
{
    int fd = open_terminal_port(comnum);
    if (fd < 0) return -1;
    apply_open_settings(fd, clear_dtr_rts, rate);
    return fd;
}

int resume_terminal_sequence(int fd, int comnum, bool clear_dtr_rts, int rate)
{
    if (fd < 0) return open_terminal_sequence(comnum, clear_dtr_rts, rate);
    if (!still_the_device(fd, comnum)) {
        release_port(fd);
        errno = ENODEV;
        return -1;
    }
    set_raw(fd);
    apply_open_settings(fd, clear_dtr_rts, rate);
    return fd;
}

void set_speed(int fd, int rate)
{
    const std::optional<speed_t> speed = line_speed(rate);
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        std::perror("tcsetattr fd1");
        return;
    }
    if (!speed) return;
    tcflush(fd, TCIOFLUSH);
    cfsetispeed(&t, *speed);
    cfsetospeed(&t, *speed);
    if (!apply_now(fd, t, "tcsetattr fd1")) return;
    tcflush(fd, TCIOFLUSH);
}

bool set_line_fields(termios& t, int databits, int stopbits, int parity)
{
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (databits) {
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: std::fputs("Unsupported data size\n", stderr); return false;
    }
    switch (parity) {
    case 'n':
    case 'N':
        t.c_cflag &= ~static_cast<tcflag_t>(PARENB);
        t.c_iflag &= ~static_cast<tcflag_t>(INPCK);
        break;
    case 'o':
    case 'O':
        t.c_cflag |= PARENB | PARODD;
        t.c_iflag |= INPCK;
        break;
    case 'e':
    case 'E':
        t.c_cflag |= PARENB;
        t.c_cflag &= ~static_cast<tcflag_t>(PARODD);
        t.c_iflag |= INPCK;
        break;
    case 's':
    case 'S':
        t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB);
        break;
    default: std::fputs("Unsupported parity\n", stderr); return false;
    }
    switch (stopbits) {
    case 1: t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB); break;
    case 2: t.c_cflag |= CSTOPB; break;
    default: std::fputs("Unsupported stop bits\n", stderr); return false;
    }
    if (parity != 'n') t.c_iflag |= INPCK;
    t.c_cc[VTIME] = 150;
    t.c_cc[VMIN] = 0;
    return true;
}

int set_Parity(int fd, int databits, int stopbits, int parity)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        std::perror("SetupSerial 1");
        return 0;
    }
    if (!set_line_fields(t, databits, stopbits, parity)) return 0;
    tcflush(fd, TCIFLUSH);
    return apply_now(fd, t, "SetupSerial 3") ? 1 : 0;
}

int set_uart_dtr(int fd, int on)
{
    return set_modem_line(fd, TIOCM_DTR, on);
}

int set_uart_rts(int fd, int on)
{
    return set_modem_line(fd, TIOCM_RTS, on);
}

void ClearReceiveBuffer(int fd)
{
    // Bounded by what was queued on entry, so that a module that keeps
    // talking cannot hold the caller here; a device that cannot tell its
    // queue gets the bound of the largest tty input buffer.
    constexpr int unknown_queue_bound = 65536;
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) != 0) queued = unknown_queue_bound;
    unsigned char byte;
    for (int i = 0; i < queued; ++i) {
        if (read(fd, &byte, 1) <= 0) return;
    }
}
