// COM names, the devices behind them and the port list, on folders of real
// device links built by each test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "core/control_ids.h"
#include "core/headless_window.h"
#include "serial/port_names.h"
#include "serial/terminal_port.h"
#include "terminal/port_list.h"
#include "tests/support/pty_port.h"

namespace {
// /dev/null is a character device without any UART record: it stands for a
// serial device wherever only the listing is tested.
void link_device(const std::string& folder, const std::string& name, const char* target = "/dev/null")
{
    // A fatal assertion leaves only this helper, so when a link cannot be made the calling test is
    // marked as failed but runs on.
    ASSERT_EQ(symlink(target, (folder + "/" + name).c_str()), 0) << name;
}

// Points QUELLPORT_DEVICES at the test's own folder, so the listing depends on what the test puts
// there and not on the machine. TearDown removes the variable and does not restore an earlier
// value; a test may therefore overwrite it freely.
class PortNames : public ::testing::Test {
protected:
    void SetUp() override { setenv("QUELLPORT_DEVICES", dir.path().c_str(), 1); }
    void TearDown() override { unsetenv("QUELLPORT_DEVICES"); }
    TempDir dir;
    HeadlessWindow window;
};

// The three families start at 1, 101 and 201, so ttyUSB12 gives 101 + 12 = 113. Index 99 is the
// last one of a block: ttyS100 would come to 101, the number of ttyUSB0, and gives 0 instead. A
// leading zero, a sign or trailing text also gives 0, which keeps one name per number.
TEST(ComNumber, EachFamilyHasItsOwnBlock)
{
    struct Case {
        const char* name;
        int comnum;
    };
    const Case cases[] = {
        {"ttyS0", 1},    {"ttyS2", 3},     {"ttyS99", 100},  {"ttyUSB0", 101}, {"ttyUSB12", 113},
        {"ttyACM0", 201}, {"ttyACM3", 204}, {"ttyS", 0},      {"ttyS01", 0},    {"ttyS1x", 0},
        {"ttyS-1", 0},   {"ttyS100", 0},   {"ttyUSB100", 0}, {"ttySUSB0", 0},  {"tty1", 0},
        {"ttyAMA0", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(com_number_of(c.name), c.comnum) << c.name;
}

// The way back from number to path: 113 - 101 = 12 leads to ttyUSB12. The path is empty when the
// number is valid but its link is absent (2, and 100 for ttyS99), and when it lies outside the
// three blocks (0, -1, 301).
TEST_F(PortNames, ComNumberLeadsToItsDevice)
{
    for (const char* name : {"ttyS0", "ttyS9", "ttyUSB0", "ttyUSB12", "ttyACM3"}) link_device(dir.path(), name);
    struct Case {
        int comnum;
        const char* name;  // nullptr: no device
    };
    const Case cases[] = {{1, "ttyS0"},     {10, "ttyS9"},   {101, "ttyUSB0"}, {113, "ttyUSB12"},
                          {204, "ttyACM3"}, {2, nullptr},    {0, nullptr},     {-1, nullptr},
                          {100, nullptr},   {301, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(com_device_path(c.comnum), c.name ? dir.path() + "/" + c.name : "") << c.comnum;
}

// Order is by characters, not by number: COM10 and COM101 come before COM2. The four accepted
// links are ttyS9, ttyUSB0, ttyS1 and ttyACM3 in that order.
TEST_F(PortNames, ListShowsCharacterDevicesSortedAsText)
{
    for (const char* name : {"ttyS1", "ttyS9", "ttyUSB0", "ttyACM3"}) link_device(dir.path(), name);
    link_device(dir.path(), "ttyS5", "/nonexistent/device");  // dangling link
    // The names of this file and of the folder below would give COM7 and COM8; what keeps them out
    // is that neither is a character device.
    std::ofstream(dir.path() + "/ttyS6") << "a regular file";
    mkdir((dir.path() + "/ttyS7").c_str(), 0700);
    link_device(dir.path(), "ttyS01");  // would not be found again as COM2
    link_device(dir.path(), "console");

    fill_comlist(window);

    EXPECT_EQ(window.port_entries(idc::port_list),
              (std::vector<std::string>{"COM10", "COM101", "COM2", "COM204"}));
    // The selection goes to the adapter although COM10 is the first entry.
    EXPECT_EQ(window.text(idc::port_list), "COM101");  // the USB adapter
    EXPECT_EQ(window.port_tool_tip(idc::port_list), dir.path() + "/ttyUSB0 -> /dev/null");
}

// Both folders hold a ttyS0, and only the link target tells them apart: /dev/null in the first,
// /dev/zero in the second. The list and com_device_path must choose the same one, or the user
// would open another device than the one shown.
TEST_F(PortNames, FirstFolderWinsForTheListAndTheOpen)
{
    TempDir second;
    link_device(dir.path(), "ttyS0");
    link_device(second.path(), "ttyS0", "/dev/zero");
    link_device(second.path(), "ttyUSB1", "/dev/zero");
    // The missing folder in front and the empty element between the two colons must not stop the
    // search from reaching the folders after them.
    std::string folders = "/nonexistent:" + dir.path() + "::" + second.path();
    setenv("QUELLPORT_DEVICES", folders.c_str(), 1);

    fill_comlist(window);

    EXPECT_EQ(window.port_entries(idc::port_list), (std::vector<std::string>{"COM1", "COM102"}));
    // The tool tip belongs to the selected entry, so COM1 is selected before its tip is read.
    window.port_list_select(idc::port_list, 0);
    EXPECT_EQ(window.port_tool_tip(idc::port_list), dir.path() + "/ttyS0 -> /dev/null");
    EXPECT_EQ(com_device_path(1), dir.path() + "/ttyS0");
    EXPECT_EQ(com_device_path(102), second.path() + "/ttyUSB1");
}

// A folder that can be read and holds no device is a valid answer, so the stale COM7 goes and the
// shown text with it. The next test covers the opposite case, where no folder can be read and the
// old entries stay.
TEST_F(PortNames, EmptyFolderEmptiesTheList)
{
    window.port_list_add(idc::port_list, "COM7", "gone");
    fill_comlist(window);
    EXPECT_TRUE(window.port_entries(idc::port_list).empty());
    EXPECT_EQ(window.text(idc::port_list), "");
}

TEST_F(PortNames, UnreadableFoldersKeepTheList)
{
    window.port_list_add(idc::port_list, "COM7", "kept");
    setenv("QUELLPORT_DEVICES", "/nonexistent/a:/nonexistent/b", 1);
    fill_comlist(window);
    EXPECT_EQ(window.port_entries(idc::port_list), (std::vector<std::string>{"COM7"}));
}

// The link leads to a pseudo-terminal slave, which is a character device too, so ttyS2 appears as
// COM3. The tip names the link first and then the device it points to.
TEST_F(PortNames, PseudoTerminalLinkIsListedAsItIs)
{
    PtyPort port("ttyS2");
    fill_comlist(window);
    EXPECT_EQ(window.port_entries(idc::port_list), (std::vector<std::string>{"COM3"}));
    EXPECT_EQ(window.port_tool_tip(idc::port_list), port.link() + " -> " + port.slave_path());
    EXPECT_EQ(com_device_path(3), port.link());
}

TEST_F(PortNames, LegacyPortsWithoutAUartAreLeftOut)
{
    // The machine's own ttyS devices, linked here under their names: the
    // serial driver reports the UART type of each in sysfs, 0 for a port
    // that has no UART behind it.
    std::vector<std::string> expected;
    int linked = 0;
    for (int k = 0; k < 100; ++k) {
        std::string name = "ttyS" + std::to_string(k);
        std::ifstream type_record("/sys/class/tty/" + name + "/type");
        int type = -1;
        struct stat st {};
        // A port without a readable type record or without a node in /dev is neither linked nor
        // expected, so it cannot affect the comparison.
        if (!(type_record >> type) || stat(("/dev/" + name).c_str(), &st) != 0) continue;
        link_device(dir.path(), name, ("/dev/" + name).c_str());
        // Counts ports of type 0 as well: on a machine where every port lacks a UART the test
        // still runs and expects an empty list.
        ++linked;
        if (type != 0) expected.push_back("COM" + std::to_string(k + 1));
    }
    if (linked == 0) GTEST_SKIP() << "this machine has no ttyS ports";
    // Sorting the strings gives the text order of the list, with COM10 before COM2.
    std::sort(expected.begin(), expected.end());
    fill_comlist(window);
    EXPECT_EQ(window.port_entries(idc::port_list), expected);
}
}  // namespace

namespace {
// Two adapters on pseudo-terminals and a folder of stable names (what udev
// makes in /dev/serial/by-id) named by QUELLPORT_BY_ID.
TEST(StableNames, ToolTipShowsTheStableNameOfTheDevice)
{
    // Each pseudo-terminal has a folder of its own, so both are joined with a colon below. This
    // test has no fixture and must set and unset both variables itself.
    PtyPort first("ttyUSB0"), second("ttyUSB1");
    setenv("QUELLPORT_DEVICES", (first.folder() + ":" + second.folder()).c_str(), 1);
    TempDir by_id;
    const std::string stable = by_id.path() + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    link_device(by_id.path(), "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", first.slave_path().c_str());
    link_device(by_id.path(), "usb-Silicon_Labs_CP2102-if00-port0", first.slave_path().c_str());  // the lesser wins
    link_device(by_id.path(), "usb-other-adapter-if00-port0", "/dev/null");
    link_device(by_id.path(), "usb-unplugged-if00-port0", "/nonexistent/ttyUSB9");
    struct Case {
        const char* what;
        const char* by_id;  // the stable-name folder
        int entry;
        std::string tool_tip;
    };
    const Case cases[] = {
        {"adapter with stable names", by_id.path().c_str(), 0,
         first.link() + " -> " + first.slave_path() + "\n" + by_id.path() + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
        {"adapter without one", by_id.path().c_str(), 1, second.link() + " -> " + second.slave_path()},
        {"no such folder", "/nonexistent/by-id", 0, first.link() + " -> " + first.slave_path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("QUELLPORT_BY_ID", c.by_id, 1);
        // A fresh window for each case keeps entries and selection of the case before out of the
        // result.
        HeadlessWindow window;
        fill_comlist(window);
        ASSERT_EQ(window.port_entries(idc::port_list), (std::vector<std::string>{"COM101", "COM102"}));
        window.port_list_select(idc::port_list, c.entry);
        EXPECT_EQ(window.port_tool_tip(idc::port_list), c.tool_tip);
    }
    setenv("QUELLPORT_BY_ID", by_id.path().c_str(), 1);
    // The port link and the stable link share no part of their names, only the device they lead
    // to. For the unplugged link that device does not exist, so there is nothing to match and the
    // result is empty.
    EXPECT_EQ(stable_device_name(first.link()), stable);
    EXPECT_EQ(stable_device_name(by_id.path() + "/usb-unplugged-if00-port0"), "");
    unsetenv("QUELLPORT_BY_ID");
    unsetenv("QUELLPORT_DEVICES");
}
}  // namespace

// Parsing accepts capital COM followed by digits alone, from 1 to 9999; 0 stands for every refused
// text and is therefore no port number.
TEST(ComName, MadeAndParsedTheSameWay)
{
    struct Case {
        const char* text;
        int comnum;
    };
    const Case cases[] = {
        {"COM1", 1}, {"COM101", 101}, {"COM9999", 9999}, {"COM10000", 0}, {"COM0", 0},
        {"COM", 0},  {"COM5a", 0},    {"com5", 0},       {"COM-1", 0},    {" COM5", 0},
        {"/dev/ttyS0", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_com_name(c.text), c.comnum) << c.text;
        // Only accepted texts are turned back, since 0 has no name to compare with.
        if (c.comnum > 0) {
            EXPECT_EQ(com_name(c.comnum), c.text);
        }
    }
}
