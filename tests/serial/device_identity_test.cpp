// The kind of a serial port's device. Pseudo-terminals and the system's
// own devices are real here; USB adapters are not, so their sysfs records
// are a tree of folders and links in the kernel's layout, with a
// /proc/tty/drivers of the same form.
#include "serial/device_identity.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/pty_port.h"

namespace {

namespace fs = std::filesystem;

TEST(DeviceIdentity, APseudoTerminalIsLikeAnotherAndUnlikeWhatElseMayTakeItsName)
{
    PtyPort one, two;
    const DeviceIdentity pty = identify_device_at(one.link());
    EXPECT_EQ(pty.tty_driver, "pty_slave");
    EXPECT_EQ(identify_device_at(two.slave_path()), pty);
    for (const char* other : {"/dev/ptmx", "/dev/null", "/dev/tty"}) EXPECT_NE(identify_device_at(other), pty) << other;
    EXPECT_EQ(identify_device_at(one.folder() + "/nothing"), DeviceIdentity{});
}

// Two USB adapters as sysfs shows them: each a USB device with its
// interface and the serial port below it, the port's driver linked.
class UsbAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(fs::path(root.path()) / "drivers") << "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
                                                             "usbserial            /dev/ttyUSB   188 0-511 serial\n"
                                                             "acm                  /dev/ttyACM   166 0-255 serial\n";
        sources = {root.path() + "/sys", root.path() + "/drivers"};
    }
    // The adapter at USB port usb_port with this identity, as ttyUSB<index>.
    void plug(const std::string& usb_port, int index, const std::string& driver, const std::string& vendor,
              const std::string& product, const std::string& serial)
    {
        const fs::path sys = sources.sys;
        const fs::path usb = sys / "devices/pci0000:00/0000:00:14.0/usb1" / usb_port;
        const std::string name = "ttyUSB" + std::to_string(index);
        const fs::path port = usb / (usb_port + ":1.0") / name;
        fs::create_directories(port / "tty" / name);
        fs::create_directories(sys / "bus/usb-serial/drivers" / driver);
        fs::create_directories(sys / "dev/char");
        std::ofstream(usb / "idVendor") << vendor << "\n";
        std::ofstream(usb / "idProduct") << product << "\n";
        if (!serial.empty()) std::ofstream(usb / "serial") << serial << "\n";
        fs::create_directory_symlink(sys / "bus/usb-serial/drivers" / driver, port / "driver");
        fs::create_directory_symlink(port, port / "tty" / name / "device");
        const fs::path record = sys / "dev/char" / ("188:" + std::to_string(index));
        fs::remove(record);
        fs::create_directory_symlink(port / "tty" / name, record);
    }
    DeviceIdentity at(int index) const { return identify_device(makedev(188, index), sources); }

    TempDir root;
    DeviceSources sources;
};

TEST_F(UsbAdapters, VendorProductAndSerialTellOneAdapterFromAnother)
{
    plug("1-1", 0, "ftdi_sio", "0403", "6001", "A50285BI");
    EXPECT_EQ(at(0), (DeviceIdentity{"usbserial", "ftdi_sio", "0403", "6001", "A50285BI"}));

    const struct {
        const char* what;
        const char* driver;
        const char* vendor;
        const char* product;
        const char* serial;
        bool same;
    } cases[] = {
        {"the same adapter in another USB port", "ftdi_sio", "0403", "6001", "A50285BI", true},
        {"another of the same make", "ftdi_sio", "0403", "6001", "A9XK77QL", false},
        {"another make", "cp210x", "10c4", "ea60", "0001", false},
        {"same driver, another product", "ftdi_sio", "0403", "6015", "A50285BI", false},
        {"no serial number told", "ftdi_sio", "0403", "6001", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plug("1-2", 1, c.driver, c.vendor, c.product, c.serial);
        EXPECT_EQ(at(1) == at(0), c.same);
        fs::remove_all(fs::path(sources.sys) / "devices/pci0000:00/0000:00:14.0/usb1/1-2");
    }
    EXPECT_EQ(at(1).driver, "") << "an unplugged adapter's number has no hardware behind it";
}

}  // namespace
