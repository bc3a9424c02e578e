/*
 * Checks serial port discovery. HighestComPort turns the setting's text into a port limit.
 * DiscoveryPass compares the previous list with the devices a FakePortFolders reports and says
 * whether the list changed. RunDiscoveryPass and the window's timer carry a pass into the main
 * window. Each pass takes the previous pass's Ports as input, so the tests chain passes to see
 * exactly when Changed and a status appear, and that a rebuilt combo box leaves the edited
 * display's own port alone.
 */
#include <gtest/gtest.h>

#include "link/portscan.h"
#include "locations/unitkvrmain.h"
#include "platform/test_discovery_folders.h"
#include "platform/text.h"
#include "shell/timage.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"

// Text above 255, empty text, unparseable text, trailing junk such as "12x" and a number too long
// for an int all give 256; zero and negatives give 0.
TEST(PortScan, HighestComPortText) {
    const struct {
        const char* text;
        int ports;
    } cases[] = {
        {"", 256},    {"9", 9},     {"255", 255},
        {"300", 256}, {"0", 0},     {"-3", 0},
        {"abc", 256}, {"12x", 256}, {"99999999999999999999", 256},
    };
    // The case's text is streamed on failure, so the failing input is named.
    for (const auto& c : cases) EXPECT_EQ(HighestComPort(c.text), c.ports) << c.text;
}

TEST(PortScan, ListChangesOnlyWhenThePortsComeOrGo) {
    FakePortFolders fake;
    const std::string added = "Serial communication ports added or removed.";

    // Nothing present at start-up: the list becomes "no ports".
    PortScanResult pass = DiscoveryPass({}, "", fake.Folders());
    EXPECT_EQ(pass.Ports, std::vector<std::string>{"no ports"});
    EXPECT_EQ(pass.Count, 0);
    EXPECT_TRUE(pass.Changed);
    ASSERT_EQ(pass.Statuses.size(), 1u);
    EXPECT_EQ(pass.Statuses[0].Text, added);
    EXPECT_TRUE(pass.Statuses[0].Logged);

    // The placeholder list fed back with still no devices: nothing changed, so no status is
    // produced.
    pass = DiscoveryPass(pass.Ports, "", fake.Folders());
    EXPECT_FALSE(pass.Changed);
    EXPECT_TRUE(pass.Statuses.empty());

    fake.Add("ttyUSB0");
    pass = DiscoveryPass(pass.Ports, "", fake.Folders());
    // The list holds the device path as the fake builds it, not the bare name.
    EXPECT_EQ(pass.Ports, std::vector<std::string>{fake.Device("ttyUSB0")});
    EXPECT_EQ(pass.Count, 1);
    EXPECT_TRUE(pass.Changed);
    ASSERT_EQ(pass.Statuses.size(), 1u);
    EXPECT_EQ(pass.Statuses[0].Text, added);

    pass = DiscoveryPass(pass.Ports, "", fake.Folders());
    EXPECT_FALSE(pass.Changed);
    EXPECT_TRUE(pass.Statuses.empty());

    // Unplugging one of two adapters, and a setting that hides the other, both rebuild.
    fake.Add("ttyACM3");
    pass = DiscoveryPass(pass.Ports, "", fake.Folders());
    EXPECT_EQ(pass.Count, 2);
    fake.Remove("ttyUSB0");
    pass = DiscoveryPass(pass.Ports, "", fake.Folders());
    EXPECT_TRUE(pass.Changed);
    EXPECT_EQ(pass.Ports, std::vector<std::string>{fake.Device("ttyACM3")});
    // With the setting at 3 the remaining ttyACM3 is no longer listed, so the list falls back to
    // the placeholder with Count 0 while the device is still present.
    pass = DiscoveryPass(pass.Ports, "3", fake.Folders());
    EXPECT_TRUE(pass.Changed);
    EXPECT_EQ(pass.Ports, std::vector<std::string>{"no ports"});
    EXPECT_EQ(pass.Count, 0);
}

TEST(PortScan, UnreadableDeviceFolderShowsTheErrorCode) {
    // Both folders are absent paths, so they cannot be read: the list is kept as given, no change
    // is reported, and one logged status carries the error code.
    const PortScanResult pass =
        DiscoveryPass({"no ports"}, "", {"/nonexistent/kavera-dev", "/nonexistent/kavera-sys"});
    EXPECT_EQ(pass.Ports, std::vector<std::string>{"no ports"});
    EXPECT_FALSE(pass.Changed);
    ASSERT_EQ(pass.Statuses.size(), 1u);
    EXPECT_EQ(pass.Statuses[0].Text, "COM port error: 2");
    EXPECT_TRUE(pass.Statuses[0].Logged);
}

using PortScanWindow = AppFixture;

// The limit of 5 leaves ttyUSB7 out, so only ttyUSB0 reaches the window's list and count.
TEST_F(PortScanWindow, PassUpdatesTheMainWindowAndLogsOnlyChanges) {
    FakePortFolders fake;
    fake.Add("ttyUSB0");
    fake.Add("ttyUSB7");
    FormSettings->EditHighestCOMport->setText("5");

    // Counts log lines holding the information entry, so a second logged change would raise the
    // count above 1.
    const auto informationLines = [] {
        int n = 0;
        for (const std::string& line : FormLog->Lines())
            n += line.find(
                     "<INFORMATION>Serial communication ports added or removed.</INFORMATION>") !=
                 std::string::npos;
        return n;
    };

    EXPECT_TRUE(RunDiscoveryPass(fake.Folders()).Changed);
    EXPECT_EQ(FormKVR->SerialPortList, std::vector<std::string>{fake.Device("ttyUSB0")});
    EXPECT_EQ(FormKVR->SerialPortCount, 1);
    EXPECT_EQ(StdL1(FormKVR->StatusBarMain->currentMessage()),
              "Serial communication ports added or removed.");
    EXPECT_EQ(informationLines(), 1);

    // Clearing the status first lets the unchanged pass show that it writes none; the count
    // staying at 1 shows that it logs nothing either.
    FormKVR->StatusBarMain->clearMessage();
    EXPECT_FALSE(RunDiscoveryPass(fake.Folders()).Changed);
    EXPECT_EQ(FormKVR->StatusBarMain->currentMessage(), "");
    EXPECT_EQ(informationLines(), 1);
}

TEST_F(PortScanWindow, TimerRebuildsThePortListWithoutTouchingTheOpenDisplay) {
    FakePortFolders fake;
    fake.Add("ttyUSB0");
    // The timer reads its folders from the window, so the fake is installed there.
    FormKVR->DiscoveryFolders = fake.Folders();
    TImage icon(FormKVR->ClientArea);
    display& d = FormKVR->Displays[0];
    d.Icon = &icon;
    d.HasAddress = true;
    d.Address = "0A";
    d.IsSerial = true;
    // A port that discovery never lists, so any rebuild that copied the combo box's choice into
    // the display would visibly change it.
    d.SerialPort = "/dev/ttyS9";
    d.Baud = "9600";
    FormKVR->SelectedDisplay = 0;
    FormKVR->ShowEditDisplayPanel();

    FormKVR->TimerFindSerialPortsTimer();
    EXPECT_EQ(FormKVR->ComboBoxSerialPort->count(), 1);
    EXPECT_EQ(StdL1(FormKVR->ComboBoxSerialPort->itemText(0)), fake.Device("ttyUSB0"));
    EXPECT_EQ(d.SerialPort, "/dev/ttyS9");
    EXPECT_EQ(d.Baud, "9600");
    // Nor when the panel closes, connected or not, and whether ports came or went.
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        d.Connected = connected;
        FormKVR->ShowEditDisplayPanel();
        // The connected run removes the only port and the unconnected run adds one, so both a
        // shrinking and a growing list are rebuilt before the panel's Done is clicked.
        if (connected)
            fake.Remove("ttyUSB0");
        else
            fake.Add("ttyUSB1");
        FormKVR->TimerFindSerialPortsTimer();
        FormKVR->BitBtnEditDoneClick();
        EXPECT_EQ(d.SerialPort, "/dev/ttyS9");
    }
    // Displays[0] must not keep pointing at the local TImage, which is destroyed when the test
    // ends.
    d.Connected = false;
    d.Icon = nullptr;
}
