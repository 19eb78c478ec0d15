#include "serial/line_settings.h"

#include <algorithm>
#include <iterator>

namespace {

struct LineRate {
    int rate;
    speed_t speed;
};
constexpr LineRate line_rate_table[] = {
    {2000000, B2000000}, {1000000, B1000000}, {921600, B921600}, {460800, B460800},
    {115200, B115200},   {38400, B38400},     {19200, B19200},   {9600, B9600},
    {4800, B4800},       {2400, B2400},       {1200, B1200},     {300, B300},
};

}  // namespace

std::optional<speed_t> line_speed(int rate)
{
    const LineRate* entry = std::find_if(std::begin(line_rate_table), std::end(line_rate_table),
                                         [rate](const LineRate& r) { return r.rate == rate; });
    if (entry == std::end(line_rate_table)) return std::nullopt;
    return entry->speed;
}

std::vector<int> line_rates()
{
    std::vector<int> rates;
    for (const LineRate& r : line_rate_table) rates.push_back(r.rate);
    return rates;
}

void make_raw(termios& t)
{
    cfmakeraw(&t);
    // cfmakeraw leaves these: IXOFF would make the driver send XOFF/XON to
    // the module whenever its input queue fills, INPCK and IGNPAR would
    // judge bytes by a parity that the line does not carry.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
}
