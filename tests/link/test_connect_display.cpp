// Connecting and disconnecting displays over the simulator: two displays sharing one serial line
// and one display on TCP.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <functional>
#include <vector>

#include "link/link_fixture.h"
#include "locations/canvaslayout.h"
#include "locations/unitcomponents.h"
#include "locations/unitdisplayresize.h"
#include "shell/timage.h"
#include "shell/unitiolog.h"
#include "sim/sim.h"
#include "support/input_events.h"
#include "support/location_helpers.h"
#include "upload/unitactivitysummary.h"

namespace {

// Puts a serial line with displays 0A and 0B and a TCP line with 1C into slots 0, 1 and 2. The
// helpers connect and disconnect by slot and read how many displays share the pool's serial port
// or socket.
class ConnectDisplay : public LinkFixture {
protected:
    sim::SerialLine serial;
    sim::TcpLine tcp;
    QTemporaryDir devices;  // the serial devices discovery finds
    // Symlink to the simulated line's device. Serial displays are placed on this path, so the
    // pool's port names are compared with it.
    std::string pty;
    std::string tcpPort;

    // The symlink must exist before the discovery timer runs, or SerialPortList would not hold it
    // and the assertion stops the test.
    void SetUp() override {
        LinkFixture::SetUp();
        // The simulated line appears as a USB adapter, as a user's would.
        pty = devices.path().toStdString() + "/ttyUSB0";
        ASSERT_EQ(::symlink(serial.SlavePath().c_str(), pty.c_str()), 0);
        // The folder is searched twice, but the assertion that follows requires the port to be
        // listed once.
        FormKVR->DiscoveryFolders = {devices.path().toStdString(), devices.path().toStdString()};
        FormKVR->TimerFindSerialPortsTimer();
        ASSERT_EQ(FormKVR->SerialPortList, std::vector<std::string>{pty});
        tcpPort = std::to_string(tcp.Port());
        // Each display's serial number and size are what the simulator reports. The location test
        // below expects board type 0 for 0B's serial number and 1 for the others.
        serial.AddDisplay(
            {.address = "0A", .serialNumber = "91B000000001", .width = 96, .height = 16});
        serial.AddDisplay(
            {.address = "0B", .serialNumber = "AAC000000002", .width = 96, .height = 16});
        tcp.AddDisplay({.address = "1C",
                        .serialNumber = "91B000000003",
                        .width = 128,
                        .height = 32,
                        .colourKind = 2});
        // The records get the sizes the displays report, so by default no size dialog is offered.
        PlaceAll();
        // Differences on lets a size mismatch offer its dialog. Connecting to unavailable types
        // off means refusing or leaving that dialog disconnects.
        FormSettings->CheckBoxDifferences->setChecked(true);
        FormSettings->CheckBoxConnectToUnavailable->setChecked(false);
        FormSettings->CheckBoxDoubleHeight->setChecked(false);
    }

    // The three displays' links and sizes as the simulator has them.
    void PlaceAll() {
        // Serial displays go on the symlinked path at 19200 baud and the TCP one on the
        // simulator's address. It is called again after tests add displays, to set their links
        // back.
        Sized(SerialDisplay(0, "0A", pty, "19200"), 96, 16);
        Sized(SerialDisplay(1, "0B", pty, "19200"), 96, 16);
        Sized(EthernetDisplay(2, "1C", SimIp(), tcpPort), 128, 32);
    }
    static void Sized(display& d, int width, int height) {
        d.Width = width;
        d.Height = height;
    }
    static std::string SimIp() { return sim::TcpLine::Address(); }
    static display& D(int slot) { return FormKVR->Displays[size_t(slot)]; }

    // The countdown handler goes to the front of the modal answers only when no display already
    // holds the socket, because a shared socket opens no new countdown. Returns whatever
    // ConnectDisplay reports.
    bool Connect(int slot) {
        Select(slot);
        // A new TCP link shows its countdown, which must really run for the connect to finish.
        if (!D(slot).IsSerial && SocketUsers() == 0)
            prompter->modalAnswers.push_front([](QDialog* w) { return w->exec(); });
        return FormKVR->ConnectDisplay();
    }
    void Disconnect(int slot) {
        Select(slot);
        FormKVR->BitBtnDisconnectClick();
    }
    // Share count of the pool's slot for the symlinked port. It is 0 when no slot has that name,
    // which is how a closed port shows.
    int SerialUsers() const {
        for (const SerialPortSlot& s : FormComms->SerialSlots)
            if (s.PortName == pty) return s.Users;
        return 0;
    }
    // Same count for the socket slot matched by simulator address and port.
    int SocketUsers() const {
        for (const SocketSlot& s : FormComms->SocketSlots)
            if (s.IPAddress == SimIp() && s.Port == tcpPort) return s.Users;
        return 0;
    }
    // Breaks the sending side of the TCP link, as a dropped connection would.
    void BreakSocket() const {
        // Shuts the writing side of every pool socket to the simulator address, so the next send
        // on that link fails at once.
        for (const SocketSlot& s : FormComms->SocketSlots)
            if (s.IPAddress == SimIp() && s.Socket >= 0) ::shutdown(s.Socket, SHUT_WR);
    }
    // Counts modal prompts with that window title recorded since the prompter's list was last
    // cleared.
    int Modals(const std::string& title) const {
        int n = 0;
        for (const Prompt& p : prompter->prompts)
            if (p.kind == Prompt::Modal && p.windowTitle == title) ++n;
        return n;
    }
    static bool IoLogged(const std::string& text) {
        for (const std::string& line : FormIOLog->Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// Each case starts from released links and cleared faults, runs its steps, then checks the pool's
// share counts against each display's Connected flag and expects exactly one new log entry of the
// given type and text.
TEST_F(ConnectDisplay, SharesAndConnectedFlagsAgreeAfterEveryPath) {
    enum Op { Conn, Disc, Break };
    struct Step {
        Op op;
        int slot;
    };
    const std::string onPty = " on " + pty;
    const std::string atTcp = " at " + SimIp() + " port " + tcpPort;
    // The twice-connected cases end at zero users after one disconnect, so a second connect of a
    // connected display takes no extra share. The send-error case connects, breaks the socket and
    // connects again.
    const struct {
        const char* name;
        std::string faultAddress;  // this display stays silent to faultBody
        std::string faultBody;
        std::vector<Step> steps;
        int serialUsers;
        int socketUsers;
        std::array<bool, 3> connected;
        std::string logType;
        std::string logged;
        // Left empty when a case checks no help window.
        std::string dialog = {};  // a help window that must have been shown
    } cases[] = {
        {"all three connect",
         "",
         "",
         {{Conn, 0}, {Conn, 1}, {Conn, 2}},
         2,
         1,
         {true, true, true},
         "INFORMATION",
         "Connected to display 1C" + atTcp + "."},
        {"serial identify time-out",
         "0A",
         "!up00!?n]",
         {{Conn, 0}},
         0,
         0,
         {false, false, false},
         "ERROR",
         "Failed to connect to display 0A" + onPty + "."},
        {"serial identify time-out beside a connected display",
         "0A",
         "!up00!?n]",
         {{Conn, 1}, {Conn, 0}},
         1,
         0,
         {false, true, false},
         "ERROR",
         "Failed to connect to display 0A" + onPty + "."},
        {"TCP identify time-out",
         "1C",
         "!up00!?n]",
         {{Conn, 2}},
         0,
         0,
         {false, false, false},
         "ERROR",
         "Failed to connect to display 1C" + atTcp + "."},
        {"TCP identify send error",
         "",
         "",
         {{Conn, 2}, {Break, 2}, {Conn, 2}},
         0,
         0,
         {false, false, false},
         "ERROR",
         "Failed to connect to display 1C" + atTcp + "."},
        {"serial size failure",
         "0A",
         "!?z]",
         {{Conn, 0}},
         0,
         0,
         {false, false, false},
         "INFORMATION",
         "Attempt to communicate with display 0A" + onPty + " @ 19200bps failed.",
         "Serial Communications Failure"},
        {"serial size failure beside a connected display",
         "0A",
         "!?z]",
         {{Conn, 1}, {Conn, 0}},
         1,
         0,
         {false, true, false},
         "INFORMATION",
         "Attempt to communicate with display 0A" + onPty + " @ 19200bps failed.",
         "Serial Communications Failure"},
        {"TCP size failure",
         "1C",
         "!?z]",
         {{Conn, 2}},
         0,
         0,
         {false, false, false},
         "INFORMATION",
         "Attempt to communicate with display 1C" + atTcp + " failed.",
         "Ethernet Communications Failure"},
        {"two on one port, one disconnects",
         "",
         "",
         {{Conn, 0}, {Conn, 1}, {Disc, 0}},
         1,
         0,
         {false, true, false},
         "INFORMATION",
         "Port " + pty + " still open. User count: 1"},
        {"serial connected twice, disconnected once",
         "",
         "",
         {{Conn, 0}, {Conn, 0}, {Disc, 0}},
         0,
         0,
         {false, false, false},
         "INFORMATION",
         "Port " + pty + " closed."},
        {"TCP connected twice, disconnected once",
         "",
         "",
         {{Conn, 2}, {Conn, 2}, {Disc, 2}},
         0,
         0,
         {false, false, false},
         "INFORMATION",
         "Successfully disconnected from the Display on " + SimIp() + "/" + tcpPort + "."},
    };
    {
        // The panel shows another display's link, as during Quick Validate.
        const QSignalBlocker port(FormKVR->ComboBoxSerialPort), baud(FormKVR->ComboBoxSerialBaud);
        // The blocked signals keep these edits from reaching the main window. The cases pass only
        // if each connect takes its link from the display record, not from the panel's boxes.
        FormKVR->ComboBoxSerialPort->setEditText("/dev/ttyS9");
        FormKVR->ComboBoxSerialBaud->setEditText("9600");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Releasing all three slots first keeps one case's shares from leaking into the next.
        for (int i = 0; i < 3; ++i) FormComms->ReleaseDisplayLink(i);
        serial.ClearFaults();
        tcp.ClearFaults();
        // Silence on one body makes the named display ignore that one request. The identify body
        // makes the serial number query time out, and the size body does the same for the size
        // query.
        if (!c.faultAddress.empty()) {
            sim::Line& line = c.faultAddress == "1C" ? static_cast<sim::Line&>(tcp) : serial;
            line.SetFault(c.faultAddress, c.faultBody, sim::Fault::Silence());
        }
        prompter->prompts.clear();
        prompter->modalAnswers.clear();
        // The log accumulates over cases, so the count is taken before the steps and must grow by
        // exactly one.
        const int before = Logged(c.logType, c.logged);
        for (const Step& s : c.steps) {
            if (s.op == Conn) Connect(s.slot);
            if (s.op == Disc) Disconnect(s.slot);
            if (s.op == Break) BreakSocket();
        }
        EXPECT_EQ(SerialUsers(), c.serialUsers);
        EXPECT_EQ(SocketUsers(), c.socketUsers);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(D(i).Connected, c.connected[size_t(i)]) << i;
        EXPECT_EQ(Logged(c.logType, c.logged), before + 1);
        if (!c.dialog.empty()) {
            EXPECT_EQ(Modals(c.dialog), 1);
        }
    }
}

// The link is lost from a status-message hook once the identify succeeds. The display keeps the
// serial number it got, yet ends unconnected with no share left and without the no-reply box.
TEST_F(ConnectDisplay, ALinkLostAfterTheIdentifyLeavesNeitherShareNorFlag) {
    // The link goes the moment the display has identified, so the size query fails at once
    // rather than by a time-out. A serial device that is gone says so in its own box.
    sim::SerialLine lost;
    // A separate line for slot 0, so hanging it up leaves the shared line of slot 1 untouched.
    lost.AddDisplay({.address = "0A", .serialNumber = "91B000000001"});
    D(0).SerialPort = lost.SlavePath();
    const struct {
        int slot;
        std::function<void()> lose;
        std::string logged;
        const char* dialog;
        size_t boxes;
    } cases[] = {
        {0, [&] { lost.HangUp(); },
         "Disconnecting from " + lost.SlavePath() + " as its serial port has failed.",
         "Serial Communications Failure", 1},
        {2, [&] { BreakSocket(); }, " Send failed. See log.", "Ethernet Communications Failure", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        prompter->prompts.clear();
        // Fires on the status message shown after a successful identify, which comes before the
        // size query.
        const QMetaObject::Connection hook = QObject::connect(
            FormKVR->StatusBarMain, &QStatusBar::messageChanged, [&](const QString& text) {
                if (text.startsWith("Connected to display")) c.lose();
            });
        EXPECT_FALSE(Connect(c.slot));
        // Disconnected before the next case, so later status messages do not run this case's loss
        // again.
        QObject::disconnect(hook);
        EXPECT_FALSE(D(c.slot).SerialNumber.empty());
        EXPECT_FALSE(D(c.slot).Connected);
        EXPECT_EQ(Modals(c.dialog), 1);
        // Serial loss shows one message box of its own and TCP loss shows none. Neither may be the
        // no-reply box.
        EXPECT_EQ(prompter->MessageTexts().size(), c.boxes);  // never the time-out box
        for (const std::string& t : prompter->MessageTexts())
            EXPECT_EQ(t.find("has not replied"), std::string::npos);
        EXPECT_GE(Logged("ERROR", c.logged), 1);
    }
    // No serial slot keeps a port name afterwards, so the lost device's port was closed.
    for (const SerialPortSlot& s : FormComms->SerialSlots) EXPECT_TRUE(s.PortName.empty());
    EXPECT_EQ(SocketUsers(), 0);
}

// Only a record whose size differs from the reported 96 x 16 offers the dialog, and only with
// differences checked. Refusing it disconnects the display.
TEST_F(ConnectDisplay, SizeDialogOnlyWhenAskedForAndTheSizeDiffers) {
    const struct {
        const char* name;
        int width, height;  // of the display's type; the display reports 96 x 16
        bool asked;
        bool offered;
    } cases[] = {
        {"same size", 96, 16, true, false},
        {"other width", 120, 16, true, true},
        {"other height", 96, 24, true, true},
        {"other size, not asked", 120, 16, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the record's size changes between cases. SizeWarning and FirmwarePanelStale are
        // reset so each case sees only its own connect's effects.
        Sized(D(0), c.width, c.height);
        D(0).SizeWarning = false;
        FormSettings->CheckBoxDifferences->setChecked(c.asked);
        FormKVR->FirmwarePanelStale = false;
        prompter->prompts.clear();
        std::string reported;
        // The user refuses the reported size, which disconnects the display.
        prompter->modalAnswers.push_back([&](QDialog* w) {
            auto* form = static_cast<TFormResizeDisplay*>(w);
            form->FormActivate();
            reported = StdL1(form->LabelReported->text());
            form->BitBtnRejectClick();
            return 0;
        });
        Connect(0);
        EXPECT_EQ(Modals("Display Inconsistency"), c.offered ? 1 : 0);
        EXPECT_EQ(FormKVR->FirmwarePanelStale, c.offered);
        // The reported size is stored on the main window whether or not the dialog is offered.
        EXPECT_EQ(FormKVR->ReportedWidth, 96);
        EXPECT_EQ(FormKVR->ReportedHeight, 16);
        EXPECT_EQ(D(0).SizeWarning, c.offered);
        EXPECT_EQ(D(0).Connected, !c.offered);
        // A refused dialog releases the serial share. Otherwise the display holds one until it is
        // disconnected below.
        EXPECT_EQ(SerialUsers(), c.offered ? 0 : 1);
        if (c.offered) {
            EXPECT_EQ(reported, "96 x 16 pixels");
        } else {
            Disconnect(0);
        }
        prompter->modalAnswers.clear();
    }
}

// Closing the size dialog without either answer answers No: with connections to unavailable
// types not allowed, the display is disconnected as No does.
TEST_F(ConnectDisplay, SizeDialogClosedWithoutAnAnswerAnswersNo) {
    const struct {
        const char* way;
        std::function<void(QDialog*)> leave;
    } ways[] = {
        {"Escape",
         [](QDialog* w) {
             QWidget* focus = w->focusWidget();
             QTest::keyClick(focus ? focus : w, Qt::Key_Escape);
         }},
        {"close box", [](QDialog* w) { PressCloseBox(w); }},
    };
    // With unavailable types allowed, leaving the dialog keeps the display connected. In both
    // settings the record's width stays 120.
    for (const bool allowed : {false, true}) {
        FormSettings->CheckBoxConnectToUnavailable->setChecked(allowed);
        for (const auto& w : ways) {
            SCOPED_TRACE(std::string(w.way) + (allowed ? ", unavailable allowed" : ""));
            Sized(D(0), 120, 16);  // the display reports 96 x 16
            bool shown = false;
            // Shows the dialog for real and waits until it is active, so the key or close box
            // reaches it. Answers the dialog's result only if leaving it closed the dialog, else
            // -1.
            prompter->modalAnswers.push_back([&](QDialog* dialog) {
                dialog->show();
                QApplication::setActiveWindow(dialog);
                shown = QTest::qWaitForWindowActive(dialog);
                w.leave(dialog);
                const bool closed = !dialog->isVisible();
                dialog->hide();
                return closed ? dialog->result() : -1;
            });
            Connect(0);
            EXPECT_TRUE(shown);
            EXPECT_EQ(Modals("Display Inconsistency"), 1);
            EXPECT_EQ(D(0).Connected, allowed);
            EXPECT_EQ(SerialUsers(), allowed ? 1 : 0);
            EXPECT_EQ(D(0).Width, 120);  // the size was not adopted
            if (allowed) Disconnect(0);
            prompter->modalAnswers.clear();
            prompter->prompts.clear();
        }
    }
}

// A serial path that does not exist and a refusing TCP port. Outside Quick Validate each failure
// shows its box, inside it none, and the record gets no serial number either way.
TEST_F(ConnectDisplay, OpenFailureBoxUnlessQuickValidating) {
    sim::TcpLine refusing(sim::TcpMode::Refuse);
    D(0).SerialPort = "/nonexistent/ttyUSB7";
    D(2).IPPort = std::to_string(refusing.Port());
    const struct {
        int slot;
        bool quick;
        std::vector<std::string> boxes;
    } cases[] = {
        {0, false, {"Serial port unavailable.\nCOM port possibly in use by another application."}},
        {0, true, {}},
        {2, false, {"Ethernet port unavailable or inaccessible."}},
        {2, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + (c.quick ? " quick" : ""));
        prompter->prompts.clear();
        FormKVR->QuickValidateMode = c.quick;
        Select(c.slot);
        // Only a TCP connect outside Quick Validate shows the countdown, which must run to reach
        // the refusal.
        if (c.slot == 2 && !c.quick)
            prompter->modalAnswers.push_back([](QDialog* w) { return w->exec(); });
        EXPECT_FALSE(FormKVR->ConnectDisplay());
        EXPECT_EQ(prompter->MessageTexts(), c.boxes);
        EXPECT_FALSE(D(c.slot).Connected);
        EXPECT_TRUE(D(c.slot).SerialNumber.empty());
        prompter->modalAnswers.clear();
    }
    // The pool still reports the failure in the status and the log.
    EXPECT_EQ(Logged("ERROR", "Failed to open serial port /nonexistent/ttyUSB7"), 2);
    // Each slot failed once per mode, so each error is logged twice whether or not a box was
    // shown.
    EXPECT_EQ(Logged("ERROR", "Failed to connect to the Display at " + SimIp() + "/" +
                                  std::to_string(refusing.Port())),
              2);
}

// The activity grid has a title row and one row per connection. Column 4 is filled on disconnect
// in the row of the display that went, and disconnecting adds no rows.
TEST_F(ConnectDisplay, DisconnectionsLandInEachDisplaysOwnActivityRow) {
    ASSERT_TRUE(Connect(0));
    ASSERT_TRUE(Connect(1));
    const auto rows = [] { return FormActivity->Grid().Rows(); };
    ASSERT_EQ(rows().size(), 3u);  // titles and one row per connection
    EXPECT_EQ(rows()[1][0], pty);
    EXPECT_EQ(rows()[1][1], "19200");
    EXPECT_EQ(rows()[1][2], "91B000000001");
    EXPECT_EQ(rows()[2][2], "AAC000000002");

    Disconnect(0);  // the first connected goes first
    EXPECT_FALSE(rows()[1][4].empty());
    EXPECT_TRUE(rows()[2][4].empty());
    // The recent-access grid's first row shows the same column 4 value as the first
    // disconnection's row.
    EXPECT_EQ(StdL1(FormActivity->StringGridRecentDisplayAccess->item(0, 4)->text()), rows()[1][4]);
    Disconnect(1);
    EXPECT_FALSE(rows()[2][4].empty());
    EXPECT_EQ(rows().size(), 3u);
}

// Slot 1 gets slot 0's address on the same port. The connect button refuses with a box naming
// both, before any port is opened or frame sent.
TEST_F(ConnectDisplay, TheConnectButtonOpensNothingForASecondDisplayOfTheSameAddress) {
    D(1).Address = "0A";
    Select(1);
    FormKVR->BitBtnConnectSerialClick();
    EXPECT_EQ(prompter->MessageTexts(),
              std::vector<std::string>{"Not a unique connection. " + pty +
                                       " and address 0A used by another display."});
    EXPECT_EQ(SerialUsers(), 0);
    EXPECT_FALSE(D(1).Connected);
    EXPECT_TRUE(serial.Frames().empty());
}

// Three displays are added through the location helpers, connected with their panel buttons, then
// disconnected by panel or popup menu. Each step's flags, tooltips, log lines and shares are
// checked.
TEST_F(ConnectDisplay, ALocationConnectedAndDisconnectedThroughItsButtons) {
    DefineTestType(0, "Sign 96", 96, 16);
    DefineTestType(1, "Sign 128", 128, 32);
    FormSettings->CheckBoxShowSerial->setChecked(true);
    FormKVR->SetAdministratorMode(true);  // the edit panel takes input
    ASSERT_EQ(AddTestDisplay(0), 0);
    ASSERT_EQ(AddTestDisplay(0), 1);
    ASSERT_EQ(AddTestDisplay(1), 2);
    // Sets each added display's link and size to the simulator's.
    PlaceAll();

    const struct {
        int slot;
        std::string serialNumber;
        int boardType;
        int colourKind;
        int lines;
        std::string link;  // as the hint shows it
        std::string logText;
    } want[] = {
        {0, "91B000000001", 1, 1, 2, pty + " @19200bps ", "0A on " + pty},
        {1, "AAC000000002", 0, 1, 2, pty + " @19200bps ", "0B on " + pty},
        {2, "91B000000003", 1, 2, 4, SimIp() + " on port " + tcpPort,
         "1C at " + SimIp() + " port " + tcpPort},
    };
    // Expected icon tooltip for a slot: address, serial number, size, the link as the hint writes
    // it, and the state word.
    const auto hint = [&](const auto& w, const char* state) {
        const display& d = D(w.slot);
        return d.Address + " " + w.serialNumber + " " + std::to_string(d.Width) + " x " +
               std::to_string(d.Height) + " pixels. " + w.link + " " + state + ".";
    };

    FormKVR->QuickValidateMode = true;  // left over from a validation: the buttons clear it
    for (const auto& w : want) {
        SCOPED_TRACE(w.slot);
        Select(w.slot);
        FormKVR->DialogOpen = true;
        FormKVR->ShowEditDisplayPanel();
        if (D(w.slot).IsSerial) {
            FormKVR->BitBtnConnectSerialClick();
        } else {
            // The TCP connect opens a new socket, and so its countdown, which must really run.
            prompter->modalAnswers.push_back([](QDialog* d) { return d->exec(); });
            FormKVR->BitBtnConnectEthernetClick();
        }
        EXPECT_FALSE(FormKVR->QuickValidateMode);
        const display& d = D(w.slot);
        EXPECT_TRUE(d.Connected);
        EXPECT_EQ(d.SerialNumber, w.serialNumber);
        EXPECT_EQ(d.BoardType, w.boardType);
        EXPECT_EQ(d.ColourKind, w.colourKind);
        EXPECT_EQ(d.ReportedLines, w.lines);
        EXPECT_EQ(StdL1(d.Icon->toolTip()), hint(w, "connected"));
        EXPECT_FALSE(FormKVR->BitBtnDisconnect->isHidden());
        EXPECT_TRUE(FormKVR->BitBtnConnectSerial->isHidden());
        EXPECT_TRUE(FormKVR->BitBtnConnectEthernet->isHidden());
        EXPECT_TRUE(FormKVR->BitBtnEditDone->isEnabled());
        EXPECT_EQ(Logged("INFORMATION", "Connected to display " + w.logText + "."), 1);
        EXPECT_TRUE(IoLogged("Connected to display " + w.logText + "."));
        FormKVR->CloseDialogs();  // Done keeps the link as it is
        EXPECT_TRUE(D(w.slot).Connected);
    }
    EXPECT_TRUE(prompter->MessageTexts().empty());
    EXPECT_EQ(Modals("Display Inconsistency"), 0);
    EXPECT_EQ(SerialUsers(), 2);
    EXPECT_EQ(SocketUsers(), 1);

    // The first from its panel, the second from its popup menu, the third from its panel.
    for (const auto& w : want) {
        SCOPED_TRACE(w.slot);
        Select(w.slot);
        // On a connected display the popup menu's connect entry disconnects it.
        if (w.slot == 1) {
            FormComponents->PopupConnectClick();
        } else {
            FormKVR->DialogOpen = true;
            FormKVR->ShowEditDisplayPanel();
            FormKVR->BitBtnDisconnectClick();
            EXPECT_TRUE(FormKVR->BitBtnDisconnect->isHidden());
            FormKVR->CloseDialogs();
        }
        EXPECT_FALSE(D(w.slot).Connected);
        EXPECT_EQ(D(w.slot).SerialNumber, w.serialNumber);  // kept for the hint
        EXPECT_EQ(StdL1(D(w.slot).Icon->toolTip()), hint(w, "disconnected"));
    }
    EXPECT_EQ(SerialUsers(), 0);
    EXPECT_EQ(SocketUsers(), 0);
    // The first serial disconnect leaves the port open with one user and the second closes it,
    // each logged once.
    EXPECT_EQ(Logged("INFORMATION", "Port " + pty + " still open. User count: 1"), 1);
    EXPECT_EQ(Logged("INFORMATION", "Port " + pty + " closed."), 1);
    EXPECT_EQ(Logged("INFORMATION", "Successfully disconnected from the Display on " + SimIp() +
                                        "/" + tcpPort + "."),
              1);

    // Each display was asked for its serial number and then its size, once.
    std::vector<std::string> asked;
    // Frames of both lines, address joined to body, in sending order per line. Two requests per
    // display show one serial number query and one size query each.
    for (const sim::Frame& f : serial.Frames()) asked.push_back(f.address + f.body);
    for (const sim::Frame& f : tcp.Frames()) asked.push_back(f.address + f.body);
    EXPECT_EQ(asked, (std::vector<std::string>{"0A!up00!?n]", "0A!?z]", "0B!up00!?n]", "0B!?z]",
                                               "1C!up00!?n]", "1C!?z]"}));
}

}  // namespace
