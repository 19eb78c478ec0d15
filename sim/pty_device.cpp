/*
 * Creates a pseudo-terminal, sets its master up and makes its slave reachable under a ttyS name in
 * a given folder. open() starts from the closed state, prepares the master and then lets publish()
 * claim a name. A failure on the way ends in close(), so no half-made line stays behind.
 * line_rate() reads the terminal settings back through the master and turns the speed code into a
 * number.
 */
#include "sim/pty_device.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace qpsim {

namespace {

// Free link numbers are looked for up to this one.
constexpr int max_index = 255;

struct RateCode {
    speed_t code;
    int rate;
};

// A speed_t value is a code that need not equal the rate itself, so line_rate() looks it up here.
constexpr RateCode rate_codes[] = {
    {B50, 50}, {B75, 75}, {B110, 110}, {B134, 134}, {B150, 150}, {B200, 200}, {B300, 300},
    {B600, 600}, {B1200, 1200}, {B1800, 1800}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600},
    {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
    {B460800, 460800}, {B500000, 500000}, {B576000, 576000}, {B921600, 921600},
    {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000}, {B2000000, 2000000},
    {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};

std::string errno_text(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Without raw mode the terminal layer would echo input, translate line ends and act on control
// bytes, which would spoil binary transfers.
bool make_raw(int fd, std::string& error)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        error = errno_text("tcgetattr");
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    if (cfsetispeed(&tio, B115200) != 0 || cfsetospeed(&tio, B115200) != 0
        || tcsetattr(fd, TCSANOW, &tio) != 0) {
        error = errno_text("tcsetattr");
        return false;
    }
    return true;
}

} // namespace

PtyDevice::~PtyDevice()
{
    close();
}

bool PtyDevice::open(const std::string& dir, int index, std::string& error)
{
    close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = errno_text("posix_openpt");
        return false;
    }
    char name[128];
    const int flags = fcntl(master_, F_GETFL);
    // O_NONBLOCK is added to the flags read above. The simulator reads and writes with its lock
    // held, so a blocking master would stall its callers too.
    bool ok = grantpt(master_) == 0 && unlockpt(master_) == 0
        && ptsname_r(master_, name, sizeof name) == 0
        && flags >= 0 && fcntl(master_, F_SETFL, flags | O_NONBLOCK) == 0
        && fcntl(master_, F_SETFD, FD_CLOEXEC) == 0;
    if (!ok)
        error = errno_text("pseudo-terminal set-up");
    if (ok) {
        slave_ = name;
        ok = make_raw(master_, error) && publish(dir, index, error);
    }
    if (!ok)
        close();
    return ok;
}

// A fixed index is tried once; a negative one tries 0 to max_index. With ttyS0 and ttyS1 taken and
// index -1, the link becomes ttyS2 and index_ 2.
bool PtyDevice::publish(const std::string& dir, int index, std::string& error)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno_text(("mkdir " + dir).c_str());
        return false;
    }
    const int first = index >= 0 ? index : 0;
    const int last = index >= 0 ? index : max_index;
    for (int k = first; k <= last; ++k) {
        const std::string path = dir + "/ttyS" + std::to_string(k);
        // symlink() fails on an existing name, so simulators sharing a
        // folder never take the same number.
        if (::symlink(slave_.c_str(), path.c_str()) == 0) {
            link_ = path;
            index_ = k;
            return true;
        }
        if (errno != EEXIST) {
            error = errno_text(("symlink " + path).c_str());
            return false;
        }
    }
    error = "no free ttyS name in " + dir;
    return false;
}

void PtyDevice::close()
{
    // link_ is set only after symlink() succeeded, so a name held by another simulator is not
    // removed here.
    if (!link_.empty())
        ::unlink(link_.c_str());
    link_.clear();
    index_ = -1;
    slave_.clear();
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

int PtyDevice::line_rate() const
{
    termios tio{};
    if (master_ < 0 || tcgetattr(master_, &tio) != 0)
        return 0;
    const speed_t code = cfgetospeed(&tio);
    for (const RateCode& entry : rate_codes) {
        if (entry.code == code)
            return entry.rate;
    }
    return 0;
}

} // namespace qpsim
