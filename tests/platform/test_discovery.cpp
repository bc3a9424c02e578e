/*
 * Tests ListSerialPorts against a fake device folder and tty class folder. They check which names
 * count as serial ports, the order they come back in, how the highest-port argument limits device
 * numbers, and the errno-style Error reported when the device folder cannot be read. The ports
 * come back as full paths in the fake device folder.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/test_discovery_folders.h"

using platform::ListSerialPorts;

TEST(Discovery, ListsOnlySerialDevicesWithHardwareInFamilyAndNumberOrder) {
    FakePortFolders fake;
    for (const char* name : {"ttyUSB10", "ttyACM0", "ttyUSB2", "tty0", "tty12", "ttyprintk",
                             "console", "ttyUSB", "ttyUSBx1", "ttySAC0", "ptmx"})
        fake.Add(name);
    // An on-board ttyS entry is kept only when it has a driver and a nonzero UART type, so ttyS1,
    // ttyS2, ttyS3 and ttyS5 are each dropped.
    fake.AddOnBoard("ttyS4", true, 4);  // a 16550A
    fake.AddOnBoard("ttyS0", true, 4);
    fake.AddOnBoard("ttyS1", true, 0);   // no UART behind it
    fake.AddOnBoard("ttyS2", false, 4);  // no driver
    fake.AddOnBoard("ttyS3", true, -1);  // no type and not a tty: not provably real
    fake.Add("ttyS5");                   // no class entry at all

    const platform::PortList list = ListSerialPorts(256, fake.Folders());
    EXPECT_EQ(list.Error, 0);
    // The ports are grouped by family, ttyS then ttyUSB then ttyACM, and numbered in numeric order
    // within each family, so ttyUSB2 comes before ttyUSB10. Names without a plain trailing number
    // are dropped, as are tty0, tty12, ttySAC0 and console.
    EXPECT_EQ(list.Ports, (std::vector<std::string>{fake.Device("ttyS0"), fake.Device("ttyS4"),
                                                    fake.Device("ttyUSB2"), fake.Device("ttyUSB10"),
                                                    fake.Device("ttyACM0")}));
}

// The bound excludes its own value: with a highest of 9, ttyUSB8 is kept but ttyUSB9 is not, and a
// highest of 0 keeps nothing.
TEST(Discovery, HighestPortBoundsTheDeviceNumber) {
    FakePortFolders fake;
    for (const char* name : {"ttyUSB0", "ttyUSB8", "ttyUSB9", "ttyACM12"}) fake.Add(name);
    const struct {
        int highest;
        std::vector<std::string> names;
    } cases[] = {
        {9, {"ttyUSB0", "ttyUSB8"}},
        {1, {"ttyUSB0"}},
        {0, {}},
        {256, {"ttyUSB0", "ttyUSB8", "ttyUSB9", "ttyACM12"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        for (const std::string& name : c.names) expected.push_back(fake.Device(name));
        EXPECT_EQ(ListSerialPorts(c.highest, fake.Folders()).Ports, expected)
            << "highest " << c.highest;
    }
}

TEST(Discovery, UnreadableDeviceFolderReportsItsError) {
    // Neither folder exists, so the list carries ENOENT and has no ports.
    platform::PortFolders folders{"/nonexistent/kavera-dev", "/nonexistent/kavera-sys"};
    const platform::PortList list = ListSerialPorts(256, folders);
    EXPECT_EQ(list.Error, ENOENT);
    EXPECT_TRUE(list.Ports.empty());
}
