// The monitor thread waits for a vanished port to come back and takes back
// only a device of the same kind: when another terminal takes the port's
// name meanwhile (the link now leads to /dev/ptmx, or to a device that is
// no terminal), the thread waits past it, and the module's own return
// brings its lines into the same log.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "terminal/port_list.h"
#include "tests/terminal/monitor_fixture.h"

namespace {
using namespace monitor_test;

struct Stranger {
    const char* name;
    const char* device;
};

void PrintTo(const Stranger& s, std::ostream* os)
{
    *os << s.name;
}

class Reconnect : public MonitorFixture, public ::testing::WithParamInterface<Stranger> {
public:
    // Both terminals exist before the thread starts, which reads the
    // environment that each PtyPort sets: the port's folder is the one named.
    void SetUp() override
    {
        MonitorFixture::SetUp();
        setenv("QUELLPORT_DEVICES", port.folder().c_str(), 1);
        fill_comlist(window);
    }
    PtyPort port{"ttyS4"};  // COM5
    PtyPort back{"ttyS4"};  // the module once it is back, under the port's name
};

TEST_P(Reconnect, AnotherDeviceUnderThePortsNameIsWaitedPast)
{
    window.set_check(idc::save_log, BST_CHECKED);
    open();
    port.send("hello\n");
    ASSERT_TRUE(view_is("hello\n"));
    // The module goes, and its name now leads to another device.
    port.unplug();
    std::filesystem::remove(port.link());
    ASSERT_EQ(symlink(GetParam().device, port.link().c_str()), 0);
    // The waiting state's buttons may be set just after its text.
    ASSERT_TRUE(wait_until([&] { return !window.is_enabled(idc::start_upgrade); }));
    expect_waiting();
    expect_no_spin(waiting_text);
    EXPECT_EQ(status_count(reconnected_text), 0);

    // The module comes back: a terminal of its kind under its name.
    std::filesystem::remove(port.link());
    ASSERT_EQ(symlink(back.slave_path().c_str(), port.link().c_str()), 0);
    ASSERT_TRUE(wait_until([&] { return window.text(idc::status) == reconnected_text; }));
    back.send("again\n");
    ASSERT_TRUE(view_is("hello\nagain\n"));
    close_port();
    EXPECT_EQ(stamps_as_s(read_file("logs/w600_com5.log")), "<S>hello\n<S>again\n");
}

INSTANTIATE_TEST_SUITE_P(Strangers, Reconnect,
                         ::testing::Values(Stranger{"ptmx", "/dev/ptmx"}, Stranger{"NoTerminal", "/dev/null"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
