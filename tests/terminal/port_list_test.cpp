// Which port the list preselects (the one opened last, else the first USB
// adapter, else entry 0), and the open that remembers its port, on folders
// of device links and a key file in a fresh working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "conf/vt_conf.h"
#include "core/control_ids.h"
#include "core/headless_window.h"
#include "terminal/port_list.h"
#include "tests/conf/key_file_fixture.h"
#include "tests/support/pty_port.h"

namespace {
// Drives fill_comlist and open_terminal_sequence through two inputs they share: the folder named
// by QUELLPORT_DEVICES and quellport.conf in the current directory. The fixture points both at
// temporary folders, the tests put links and key text there, and the results are read from a
// HeadlessWindow or from the file itself. The environment and the working directory belong to the
// whole process, so they have to be set before a call and undone after each test. This text ends
// in "last=", so a test appends the port name and the newline.
const std::string remembered_port_file = "[ATCOMMAND]\nATCMD_40035=AT\n[PORT]\nlast=";

class PortList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests name quellport.conf by a relative path, so it lands in this folder.
        ASSERT_EQ(chdir(work.path().c_str()), 0);
        setenv("QUELLPORT_DEVICES", devices.path().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QUELLPORT_DEVICES");
        // Leaves the work folder before the fixture's members are destroyed.
        ASSERT_EQ(chdir(std::filesystem::temp_directory_path().c_str()), 0);
    }
    // /dev/null is a character device: it stands for a serial device where
    // only the listing is looked at.
    void plug(const std::vector<std::string>& names)
    {
        for (const std::string& n : names)
            ASSERT_EQ(symlink("/dev/null", (devices.path() + "/" + n).c_str()), 0) << n;
    }
    TempFolder work;
    TempDir devices;
    HeadlessWindow window;
};

TEST_F(PortList, PreselectsTheLastPortElseTheFirstUsbAdapterElseEntryZero)
{
    struct Case {
        const char* what;
        std::vector<std::string> devices;
        const char* key_file;  // nullptr: no key file
        const char* selected;
    };
    const std::string last_com5 = remembered_port_file + "COM5\n";
    const std::string last_com9 = remembered_port_file + "COM9\n";
    const std::string last_empty = remembered_port_file + "\n";
    const std::string last_usb = remembered_port_file + "COM202\n";
    // The expected names show the numbering: ttyS4 is COM5, ttyUSB0 is COM101, ttyACM1 is COM202.
    // With ttyS1 and ttyS9, entry 0 is COM10, not COM2, so the list does not follow the port
    // numbers.
    const Case cases[] = {
        {"last port present", {"ttyS0", "ttyS4", "ttyUSB0"}, last_com5.c_str(), "COM5"},
        {"last port is an adapter", {"ttyS0", "ttyUSB0", "ttyACM1"}, last_usb.c_str(), "COM202"},
        {"last port gone: first adapter", {"ttyS0", "ttyS2", "ttyACM0", "ttyUSB1"}, last_com9.c_str(), "COM102"},
        {"adapters in list order", {"ttyUSB10", "ttyUSB2"}, last_empty.c_str(), "COM103"},
        {"no key file: first adapter", {"ttyS0", "ttyACM2"}, nullptr, "COM203"},
        {"no adapter: entry 0", {"ttyS1", "ttyS9"}, last_com9.c_str(), "COM10"},
        {"nothing remembered, no adapter", {"ttyS0"}, last_empty.c_str(), "COM1"},
        {"no key in the file", {"ttyS0", "ttyUSB0"}, "[ATCOMMAND]\nATCMD_40035=AT\n", "COM101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Links of the case before would be listed too, and symlink fails on a name that exists.
        // The key file goes as well, since a case with nullptr must find none.
        std::filesystem::remove_all(devices.path());
        std::filesystem::create_directory(devices.path());
        std::filesystem::remove("quellport.conf");
        plug(c.devices);
        if (c.key_file) write_file("quellport.conf", c.key_file);
        fill_comlist(window);
        EXPECT_EQ(window.text(idc::port_list), c.selected);
        // rfind with position 0 matches only at the start, so the tip must begin with the device
        // folder.
        EXPECT_EQ(window.port_tool_tip(idc::port_list).rfind(devices.path() + "/", 0), 0u)
            << window.port_tool_tip(idc::port_list);
    }
}

TEST_F(PortList, EmptyFolderSelectsNothing)
{
    // A remembered port that has no device must not be selected or listed.
    write_file("quellport.conf", remembered_port_file + "COM5\n");
    fill_comlist(window);
    EXPECT_TRUE(window.port_entries(idc::port_list).empty());
    EXPECT_EQ(window.text(idc::port_list), "");
}

TEST_F(PortList, OpenedPortIsRememberedAndPreselectedNextTime)
{
    // PtyPort sets QUELLPORT_DEVICES to its own folder, so the fixture's devices folder is not the
    // one listed here.
    PtyPort com5("ttyS4");  // also a ttyUSB0 beside it, which would win otherwise
    ASSERT_EQ(symlink("/dev/null", (com5.folder() + "/ttyUSB0").c_str()), 0);
    write_file("quellport.conf", remembered_port_file + "\n");

    const int fd = open_terminal_sequence(window, 5, false, 115200);
    ASSERT_GE(fd, 0);
    close(fd);
    // Comparing the whole file also proves that the other section is left as it was.
    EXPECT_EQ(read_file("quellport.conf"), remembered_port_file + "COM5\n");

    // A new window carries no selection over, so COM5 can only come from the key file.
    HeadlessWindow next_start;
    fill_comlist(next_start);
    EXPECT_EQ(next_start.text(idc::port_list), "COM5");
}

TEST_F(PortList, OpenThatFailsOrHasNoKeyChangesNoFile)
{
    PtyPort com5("ttyS4");
    struct Case {
        const char* what;
        int comnum;
        std::string file;
    };
    // COM6 has no device, so COM1 must stay remembered. COM5 has one, but without a last key
    // nothing may be added.
    const Case cases[] = {
        {"no such port", 6, remembered_port_file + "COM1\n"},
        {"no key to replace", 5, "[ATCOMMAND]\nATCMD_40035=AT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("quellport.conf", c.file);
        const int fd = open_terminal_sequence(window, c.comnum, false, 115200);
        if (fd >= 0) close(fd);
        EXPECT_EQ(read_file("quellport.conf"), c.file);
    }
}
}  // namespace
