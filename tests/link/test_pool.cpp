// Sharing links between displays: serial ports over the simulator's pseudo-terminals, TCP over its
// listener.
#include <unistd.h>

#include <QTemporaryDir>

#include "link/link_fixture.h"
#include "sim/sim.h"

namespace {

// LinkFixture supplies the display setup, Select, Status and Logged helpers used by every test
// below.
class Pool : public LinkFixture {};

// Three displays, with addresses 0A, 0B and 0C, share one pseudo-terminal at 9600, and the third
// is then moved to 19200. The steps check that the port is shared only at one speed and is freed
// only when its last user closes it.
TEST_F(Pool, SerialPortSharedPerSpeedAndClosedByItsLastUser) {
    sim::SerialLine line;
    const std::string a = line.SlavePath();
    for (int i = 0; i < 3; ++i) SerialDisplay(i, "0" + std::string(1, char('A' + i)), a, "9600");
    FormKVR->Displays[2].Baud = "19200";

    enum Op { Open, Close };
    const struct {
        int display;
        Op op;
        bool ok;
        std::string status;
        // A default-member initialiser lets most steps omit the speed and use the display's own.
        int users;              // of the port's slot afterwards (0 = free)
        std::string baud = {};  // another speed than the display's
    } steps[] = {
        {0, Open, true, "", 1},
        {1, Open, true, "Port " + a + " already open. User count: 2", 2},
        {2, Open, false, "Port in use @ 19200bps. Cannot share port at a different speed.", 2},
        {0, Close, true, "Port " + a + " still open. User count: 1", 1},
        {0, Close, true, "", 1},  // released once only: "Unconnected ..." and no change
        {1, Close, true, "Port " + a + " closed.", 0},
        {2, Open, true, "", 1},  // the port is free for another speed now
        // Its only user moves it to another speed: closed, then opened again.
        {2, Open, true, "Port " + a + " closed.", 1, "9600"},
    };
    // The slot comes from the first successful open, and every later open must land in that same
    // slot, including after it was freed.
    int slot = -1;
    for (const auto& s : steps) {
        SCOPED_TRACE("display " + std::to_string(s.display) + (s.op == Open ? " open" : " close"));
        Select(s.display);
        display& d = FormKVR->Displays[size_t(s.display)];
        // Clearing first makes an empty expected status mean the step showed no message at all.
        FormKVR->StatusBarMain->clearMessage();
        if (s.op == Open) {
            EXPECT_EQ(FormComms->OpenSerial(d.SerialPort, s.baud.empty() ? d.Baud : s.baud), s.ok);
            if (s.ok && slot < 0) slot = d.SerialSlot;
            if (s.ok) {
                EXPECT_EQ(d.SerialSlot, slot);
            }
        } else {
            FormComms->CloseSerial(d.SerialPort);
        }
        EXPECT_EQ(Status(), s.status);
        // A closed port must have zero users and no Open flag, and any user keeps it open.
        EXPECT_EQ(FormComms->SerialSlots[size_t(slot)].Users, s.users);
        EXPECT_EQ(FormComms->SerialSlots[size_t(slot)].Open, s.users > 0);
    }
    EXPECT_EQ(Logged("ERROR", "Port in use @ 19200bps."), 1);
    EXPECT_EQ(Logged("ERROR", "Unconnected Serial port found in connected list."), 1);
    EXPECT_EQ(FormComms->SerialSlots[size_t(slot)].Baud, "9600");
    // The final reopen must reprogram the real line to 9600, not just record the speed in the
    // slot.
    EXPECT_EQ(line.ProgramBaud(), 9600);
    // Only one slot was ever used.
    for (int i = 0; i < LinkSlotCount; ++i) {
        if (i != slot) {
            EXPECT_TRUE(FormComms->SerialSlots[size_t(i)].PortName.empty());
        }
    }
}

// com3 and COM3 link to two different lines. Being different names, they get separate slots and
// never share one, so no "already open" message appears.
TEST_F(Pool, PortNamesAreCaseSensitiveAndTheSeventeenthIsRefused) {
    sim::SerialLine lower, upper;
    QTemporaryDir dir;
    const std::string com3 = dir.path().toStdString() + "/com3";
    const std::string COM3 = dir.path().toStdString() + "/COM3";
    ASSERT_EQ(symlink(lower.SlavePath().c_str(), com3.c_str()), 0);
    ASSERT_EQ(symlink(upper.SlavePath().c_str(), COM3.c_str()), 0);
    SerialDisplay(0, "0A", com3, "9600");
    SerialDisplay(1, "0A", COM3, "9600");
    Select(0);
    ASSERT_TRUE(FormComms->OpenSerial(com3, "9600"));
    Select(1);
    ASSERT_TRUE(FormComms->OpenSerial(COM3, "9600"));
    EXPECT_NE(FormKVR->Displays[0].SerialSlot, FormKVR->Displays[1].SerialSlot);
    EXPECT_EQ(Logged("INFORMATION", "already open"), 0);

    for (int i = 2; i < LinkSlotCount; ++i) {
        // Marking the remaining slots busy by name and Open flag, without real handles, fills the
        // pool, so the third real port has nowhere to go.
        FormComms->SerialSlots[size_t(i)].PortName = "busy" + std::to_string(i);
        FormComms->SerialSlots[size_t(i)].Open = true;
    }
    sim::SerialLine seventeenth;
    SerialDisplay(2, "0B", seventeenth.SlavePath(), "9600");
    Select(2);
    EXPECT_FALSE(FormComms->OpenSerial(seventeenth.SlavePath(), "9600"));
    EXPECT_EQ(Status(), "All serial ports used.");
    EXPECT_EQ(FormKVR->Displays[2].SerialSlot, -1);
    // The fake entries are reset so they do not outlast this test.
    for (int i = 2; i < LinkSlotCount; ++i) FormComms->ResetSerialSlot(i);
}

// A display with an empty port name must be refused outright. It must not join slot 0 even though
// that free slot still carries the matching speed 9600.
TEST_F(Pool, AnEmptyPortIsNoLinkAndNeverSharesAFreeSlot) {
    sim::SerialLine line;
    SerialDisplay(0, "0A", "", "9600");
    SerialDisplay(1, "0B", line.SlavePath(), "9600");
    // Slot 0 was used at 9600 and freed: it keeps its speed.
    Select(1);
    ASSERT_TRUE(FormComms->OpenSerial(line.SlavePath(), "9600"));
    FormComms->CloseSerial(line.SlavePath());
    // After closing, the freed slot still holds the speed of its last use.
    ASSERT_EQ(FormComms->SerialSlots[0].Baud, "9600");

    Select(0);
    EXPECT_FALSE(FormComms->OpenSerial("", "9600"));
    EXPECT_EQ(Status(), "No serial port set for this display. Cannot connect.");
    EXPECT_EQ(Logged("ERROR", "No serial port set for this display."), 1);
    EXPECT_EQ(FormComms->SerialSlots[0].Users, 0);
    // Another display takes the slot for a real port; the first display trying again, or
    // being released, leaves that port alone.
    Select(1);
    ASSERT_TRUE(FormComms->OpenSerial(line.SlavePath(), "9600"));
    Select(0);
    EXPECT_FALSE(FormComms->OpenSerial("", "9600"));
    // Releasing a display that never got a link must not touch the slot another display holds.
    FormComms->ReleaseDisplayLink(0);
    const SerialPortSlot& s = FormComms->SerialSlots[size_t(FormKVR->Displays[1].SerialSlot)];
    EXPECT_TRUE(s.Open);
    EXPECT_EQ(s.Users, 1);
    // A nonzero handle shows the real port was not closed underneath display 1.
    EXPECT_NE(s.Handle, 0);
}

// A missing device and a speed the line rejects must each fail, report and log the error once, and
// leave slot 0 with no handle, no name and not open.
TEST_F(Pool, SerialOpenFailuresLeaveTheSlotFree) {
    sim::SerialLine line;
    SerialDisplay(0, "0A", line.SlavePath(), "12345");
    Select(0);
    const struct {
        std::string port, baud, status;
    } cases[] = {
        {"/nonexistent/ttyS9", "9600",
         "Failed to open serial port /nonexistent/ttyS9 (Invalid Handle) Error: 2."},
        {line.SlavePath(), "12345", "Set CommState Error: 22"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(FormComms->OpenSerial(c.port, c.baud));
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(Logged("ERROR", c.status), 1);
        EXPECT_FALSE(FormComms->SerialSlots[0].Open);
        EXPECT_EQ(FormComms->SerialSlots[0].Handle, 0);
        EXPECT_TRUE(FormComms->SerialSlots[0].PortName.empty());
    }
    // The refused speed did not keep the port: it opens at a proper one.
    EXPECT_TRUE(FormComms->OpenSerial(line.SlavePath(), "9600"));
}

// Out-of-range slot indices (99, -7, 16, -1) and display indices (-1, MaxDisplays) must all be
// ignored as no link. The serial and Ethernet closes each log exactly one unconnected-port error.
TEST_F(Pool, SlotIndicesOutsideThePoolMeanNoLink) {
    SerialDisplay(0, "0A", "ttyNONE", "9600").SerialSlot = 99;
    FormKVR->Displays[1].SocketSlot = -7;
    Select(0);
    FormComms->CloseSerial("ttyNONE");
    FormComms->CloseEthernet(1);
    FormComms->ReleaseDisplayLink(0);
    FormComms->ReleaseDisplayLink(-1);
    FormComms->ReleaseDisplayLink(MaxDisplays);
    FormComms->ResetSerialSlot(16);
    FormComms->ResetSocketSlot(-1);
    EXPECT_FALSE(FormComms->SlotConnected(16));
    EXPECT_EQ(Logged("ERROR", "Unconnected Serial port found in connected list."), 1);
    EXPECT_EQ(Logged("ERROR", "Unconnected Ethernet port found in connected list."), 1);
}

// After display 0 is released, display 1's port takes over the same slot, and display 0 must not
// reach it through its stale slot number.
TEST_F(Pool, AReleasedDisplayNoLongerReachesTheSlotItHeld) {
    sim::SerialLine first, second;
    display& a = SerialDisplay(0, "0A", first.SlavePath(), "9600");
    display& b = SerialDisplay(1, "0B", second.SlavePath(), "9600");
    Select(0);
    ASSERT_TRUE(FormComms->OpenSerial(a.SerialPort, a.Baud));
    FormComms->ReleaseDisplayLink(0);  // as after a time-out
    Select(1);
    ASSERT_TRUE(FormComms->OpenSerial(b.SerialPort, b.Baud));
    ASSERT_EQ(b.SerialSlot, a.SerialSlot);  // the freed slot serves the other port now
    Select(0);
    // Send refuses before writing, so no sent-log entry appears and the second line sees no frame
    // within 200 ms.
    EXPECT_FALSE(FormComms->Send(" [0A!?z]"));  // no link: nothing goes out
    EXPECT_EQ(Logged("SEND_INFORMATION", " Sent "), 0);
    EXPECT_EQ(Logged("ERROR", "No open link to display 0A: command not sent."), 1);
    EXPECT_FALSE(second.WaitForFrames(1, 200));
    FormComms->CloseSerial(a.SerialPort);
    // Closing display 0's old port must not drop the user count of the slot now serving display 1.
    EXPECT_EQ(FormComms->SerialSlots[size_t(b.SerialSlot)].Users, 1);
}

// Two displays at the same address and port share one socket slot and one TCP connection, and the
// socket closes only after both have let go.
TEST_F(Pool, SocketSharedByAddressAndPort) {
    sim::TcpLine line;
    const std::string port = std::to_string(line.Port());
    EthernetDisplay(0, "0A", "127.0.0.1", port);
    EthernetDisplay(1, "0B", "127.0.0.1", port);
    // Quick validate mode skips the countdown window so the opens complete without user input.
    FormKVR->QuickValidateMode = true;  // no countdown window

    Select(0);
    ASSERT_TRUE(FormComms->OpenEthernet("127.0.0.1", port));
    EXPECT_EQ(
        Status(),
        "Successfully connected to the Ethernet device in the Display at 127.0.0.1/" + port + ".");
    const int slot = FormKVR->Displays[0].SocketSlot;
    Select(1);
    ASSERT_TRUE(FormComms->OpenEthernet("127.0.0.1", port));
    // The count before this display joined.
    EXPECT_EQ(Status(), "IP address 127.0.0.1 port " + port + " already open. User count: 1");
    EXPECT_EQ(FormKVR->Displays[1].SocketSlot, slot);
    EXPECT_EQ(FormComms->SocketSlots[size_t(slot)].Users, 2);
    // The simulator accepted one connection, showing the second display reused the socket instead
    // of connecting again.
    EXPECT_EQ(line.AcceptedCount(), 1);

    Select(0);
    FormComms->CloseEthernet(-1);
    FormComms->ReleaseDisplayLink(0);  // already released: nothing more
    EXPECT_EQ(FormComms->SocketSlots[size_t(slot)].Users, 1);
    EXPECT_TRUE(PumpUntil([&] { return line.OpenCount() == 1; }, 5000));

    // The handle is read before release because release sets the slot's Socket to -1.
    const std::string handle = std::to_string(FormComms->SocketSlots[size_t(slot)].Socket);
    FormComms->ReleaseDisplayLink(1);
    EXPECT_EQ(Status(), "Successfully disconnected from the Display on 127.0.0.1/" + port + ".");
    EXPECT_EQ(Logged("INFORMATION", "Socket " + handle + " shutdown."), 1);
    EXPECT_EQ(Logged("INFORMATION", "Socket " + handle + " closed."), 1);
    EXPECT_EQ(Logged("INFORMATION", "Port 127.0.0.1/" + port + " closed."), 1);
    EXPECT_TRUE(FormComms->SocketSlots[size_t(slot)].IPAddress.empty());
    EXPECT_EQ(FormComms->SocketSlots[size_t(slot)].Socket, -1);
    EXPECT_TRUE(PumpUntil([&] { return line.OpenCount() == 0; }, 5000));
}

// Opening an Ethernet link scans the slots and stops at the first one with the same address. The
// third display, on p2, meets p1's slot 0 first, so it opens a new connection in slot 2 instead of
// sharing slot 1.
TEST_F(Pool, SocketSearchEndsAtTheFirstSlotOfTheAddressAndTheSeventeenthIsRefused) {
    sim::TcpLine first, second;
    const std::string p1 = std::to_string(first.Port()), p2 = std::to_string(second.Port());
    FormKVR->QuickValidateMode = true;
    const struct {
        std::string port;
        int slot;                             // the slot the display ends in
    } steps[] = {{p1, 0}, {p2, 1}, {p2, 2}};  // the third meets p1's slot first: a new connection
    for (int i = 0; i < 3; ++i) {
        EthernetDisplay(i, "0A", "127.0.0.1", steps[i].port);
        Select(i);
        ASSERT_TRUE(FormComms->OpenEthernet("127.0.0.1", steps[i].port));
        EXPECT_EQ(FormKVR->Displays[size_t(i)].SocketSlot, steps[i].slot);
        // SocketText holds the socket just created, and each open logs its creation exactly once.
        EXPECT_EQ(Logged("INFORMATION", "Windows Socket " + FormComms->SocketText + " created."),
                  1);
    }
    // Two accepts on the second listener confirm slots 1 and 2 hold separate connections.
    EXPECT_TRUE(PumpUntil([&] { return second.AcceptedCount() == 2; }, 5000));

    // With slots 0 to 2 in use and the rest marked busy, every slot is taken, so a new address is
    // refused.
    for (int i = 3; i < LinkSlotCount; ++i) FormComms->SocketSlots[size_t(i)].IPAddress = "busy";
    EthernetDisplay(3, "0B", "127.0.0.2", p1);
    Select(3);
    EXPECT_FALSE(FormComms->OpenEthernet("127.0.0.2", p1));
    EXPECT_EQ(Status(), "All Ethernet ports used.");
    EXPECT_EQ(Logged("INFORMATION", "All Ethernet ports used."), 1);
    for (int i = 3; i < LinkSlotCount; ++i) FormComms->ResetSocketSlot(i);
    // Releasing the three real displays closes their sockets.
    for (int i = 0; i < 3; ++i) FormComms->ReleaseDisplayLink(i);
}

// A connection is unique unless another display uses the same port and address: for serial the
// port name, for Ethernet the IP and port. Clearing HasAddress on the clashing Ethernet display
// still refuses it. Three refusals leave only two texts with the prompter, so that last refusal
// adds none.
TEST_F(Pool, UniqueConnectionCheck) {
    SerialDisplay(0, "0A", "ttyS1", "9600");
    SerialDisplay(1, "0B", "ttyS1", "9600");
    EthernetDisplay(2, "0A", "10.0.0.5", "10001");
    EthernetDisplay(3, "0A", "10.0.0.5", "10002");
    Select(1);
    EXPECT_TRUE(FormComms->CheckUniqueConnection());
    FormKVR->Displays[1].Address = "0A";
    EXPECT_FALSE(FormComms->CheckUniqueConnection());
    Select(3);
    EXPECT_TRUE(FormComms->CheckUniqueConnection());
    FormKVR->Displays[3].IPPort = "10001";
    EXPECT_FALSE(FormComms->CheckUniqueConnection());
    FormKVR->Displays[3].HasAddress = false;
    EXPECT_FALSE(FormComms->CheckUniqueConnection());
    const std::vector<std::string> expected = {
        "Not a unique connection. ttyS1 and address 0A used by another display.",
        "Not a unique connection. 10.0.0.5/10001 and address 0A used by another display."};
    EXPECT_EQ(prompter->MessageTexts(), expected);
}

}  // namespace
