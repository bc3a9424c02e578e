// The status query, text content and control commands against the simulator: one display on a
// serial line (PCB630, another PCB410 beside it) and one on TCP.
#include <unistd.h>

#include <QButtonGroup>
#include <QDateEdit>
#include <QSlider>
#include <QTimeEdit>
#include <algorithm>
#include <functional>

#include "link/link_fixture.h"
#include "link/unitquery.h"
#include "locations/unitcomponents.h"
#include "shell/timage.h"
#include "shell/unitiolog.h"
#include "sim/sim.h"
#include "support/location_helpers.h"

namespace {

// Fixture wiring three displays to the simulator. Slots 0 and 1 share one simulated serial line at
// 19200 baud under addresses 0A and 0B, and slot 2 sits on a simulated TCP line as 1C, so every
// test can check the exact bodies each display received.
class DisplayCommands : public LinkFixture {
protected:
    // Both serial displays answer on this one line, and their frames are told apart by address.
    sim::SerialLine serial;
    sim::TcpLine tcp;
    // Port the TCP simulator listens on, kept as text because EthernetDisplay takes the port as a
    // string.
    std::string tcpPort;

    void SetUp() override {
        LinkFixture::SetUp();
        tcpPort = std::to_string(tcp.Port());
        // Both settings are cleared so the expected texts below hold: dates come out day first and
        // lines are counted without double height.
        FormSettings->CheckBoxDoubleHeight->setChecked(false);
        FormSettings->CheckBoxUSdateFormat->setChecked(false);
        // On the diagnostics panel, switches 0xA5 light levers 0, 2, 5 and 7. The date holds
        // weekday 3, then 24, 12, 18. The firmware text comes back shown as "V2.05-B123".
        serial.AddDisplay({.address = "0A",
                           .serialNumber = "91B000000001",
                           .width = 96,
                           .height = 16,
                           .switches = 0xA5,
                           .brightness = 50,
                           .failedLeds = 3,
                           .firmware = "V2.05,B123/2018",
                           .date = "3241218",
                           .time = "090503"});
        // Serial number AAC makes this the PCB410 display; it sets no switches, brightness or
        // firmware.
        serial.AddDisplay({.address = "0B",
                           .serialNumber = "AAC000000002",
                           .width = 96,
                           .height = 16,
                           .date = "3241218",
                           .time = "090503"});
        // Fields left out here, such as firmware and brightness, come from the simulator, which
        // the diagnostics test expects as "4.12-0419" and 100.
        tcp.AddDisplay({.address = "1C",
                        .serialNumber = "91B000000003",
                        .width = 128,
                        .height = 32,
                        .switches = 0x0F,
                        .date = "5240818",
                        .time = "235958"});
        // Type 0 matches the two 96 by 16 serial displays and type 1 the 128 by 32 TCP display.
        DefineTestType(0, "Sign 96", 96, 16);
        DefineTestType(1, "Sign 128", 128, 32);
        FormKVR->SetAdministratorMode(true);
        // Each display must land in the slot the tests index by: 0, 1 and 2, in this order.
        ASSERT_EQ(AddTestDisplay(0), 0);
        ASSERT_EQ(AddTestDisplay(0), 1);
        ASSERT_EQ(AddTestDisplay(1), 2);
        // Only slot 0 gets a name, so its status line reads 0A:'Gate' while 1C shows its address
        // alone.
        SerialDisplay(0, "0A", serial.SlavePath(), "19200").Name = "Gate";
        SerialDisplay(1, "0B", serial.SlavePath(), "19200");
        EthernetDisplay(2, "1C", sim::TcpLine::Address(), tcpPort);
    }

    // Writes through this reference change the display the main form itself uses, as the tests do
    // with Height and ContentLines.
    static display& D(int slot) { return FormKVR->Displays[size_t(slot)]; }
    // Picks the simulated line the display at slot is wired to, from its IsSerial flag.
    sim::Line& LineOf(int slot) {
        return D(slot).IsSerial ? static_cast<sim::Line&>(serial) : static_cast<sim::Line&>(tcp);
    }
    bool Connect(int slot) {
        Select(slot);
        // A TCP connect opens a modal dialog; the queued answer runs it so the connection goes
        // ahead without a user.
        if (!D(slot).IsSerial)
            prompter->modalAnswers.push_front([](QDialog* w) { return w->exec(); });
        const bool ok = FormKVR->ConnectDisplay();
        // Frames from the connect handshake are dropped, so Bodies later returns only what the
        // test's own actions sent.
        LineOf(slot).ClearFrames();
        return ok;
    }
    // The bodies the display at slot received since the last look.
    std::vector<std::string> Bodies(int slot) {
        std::vector<std::string> bodies;
        // TakeFrames drains the line, so a second call returns only newer frames, and a call whose
        // result is ignored just empties it.
        for (const sim::Frame& f : LineOf(slot).TakeFrames()) {
            // Both serial displays share one line, so each frame's address must match the slot's
            // display.
            EXPECT_EQ(f.address, D(slot).Address);
            bodies.push_back(f.body);
        }
        return bodies;
    }
    // Counts the modal dialogs with this title raised since the prompter's list was last cleared.
    int Modals(const std::string& title) const {
        int n = 0;
        for (const Prompt& p : prompter->prompts)
            if (p.kind == Prompt::Modal && p.windowTitle == title) ++n;
        return n;
    }
    static std::string Text(const QLabel* l) { return StdL1(l->text()); }
    static bool Shown(const QWidget* w) { return !w->isHidden(); }
    // Saves a screenshot under /tmp for inspection; nothing is asserted about it.
    static void Grab(QWidget* w, const std::string& name) {
        w->grab().save(L1("/tmp/kavera_" + name + ".png"));
    }
};

// The eleven bodies one full status query sends, in order. A query cut short sends a leading part
// of this list.
const std::vector<std::string> QueryBodies = {"!?d]", "!?t]", "!?z]", "!?e]", "!?h]", "!?j]",
                                              "!?n]", "!?o]", "!?v]", "!?b]", "!??]"};

// Runs the full query on serial slot 0 and TCP slot 2 and compares every panel label with what the
// simulator holds.
TEST_F(DisplayCommands, DiagnosticsShowWhatTheSimulatorHolds) {
    const struct {
        int slot;
        std::string serialNumber, pcb, date, time, firmware, brightness, failed, width, height;
        // One flag per switch lever, the first for the highest bit: 0xA5 is 1010 0101 and 0x0F is
        // 0000 1111.
        std::array<bool, 8> levers;
        std::string status;
    } want[] = {
        {0,
         "91B000000001",
         "PCB630/631",
         "Wednesday, 24 December, 2018",
         "09:05:03",
         "V2.05-B123",
         "50 (maxBr=100, minBr=10)",
         "3",
         "96 pixels",
         "16 pixels",
         {true, false, true, false, false, true, false, true},
         "Information for display 0A:'Gate' retrieved."},
        {2,
         "91B000000003",
         "PCB630/631",
         "Friday, 24 August, 2018",
         "23:59:58",
         "4.12-0419",
         "100 (maxBr=100, minBr=10)",
         "0",
         "128 pixels",
         "32 pixels",
         {false, false, false, false, true, true, true, true},
         "Information for display 1C retrieved."},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.slot);
        // Connect clears the handshake frames, so Bodies below sees exactly the query.
        ASSERT_TRUE(Connect(w.slot));
        Select(w.slot);
        FormComponents->PopupDiagnosticsClick();
        EXPECT_EQ(Bodies(w.slot), QueryBodies);
        EXPECT_TRUE(FormKVR->GroupBoxSimpleDiagnostics->isVisible());
        EXPECT_TRUE(FormKVR->ButtonDignosticsDone->isEnabled());
        EXPECT_TRUE(FormKVR->BitBtnQueryDisplay->isEnabled());
        EXPECT_EQ(Status(), w.status);
        EXPECT_EQ(Logged("INFORMATION", w.status), 1);
        EXPECT_EQ(Text(FormKVR->LabelStatus), "Information for display " + D(w.slot).Address + ":");
        EXPECT_EQ(Text(FormKVR->LabelSerialNumber), w.serialNumber);
        EXPECT_EQ(Text(FormKVR->LabelPCBtype), w.pcb);
        EXPECT_EQ(Text(FormKVR->LabelDisplayDate), w.date);
        EXPECT_EQ(Text(FormKVR->LabelDisplayTime), w.time);
        EXPECT_EQ(Text(FormKVR->LabelDisplayFW), w.firmware);
        EXPECT_EQ(Text(FormKVR->LabelBrightness), w.brightness);
        EXPECT_EQ(Text(FormKVR->LabelFailedLEDs), w.failed);
        EXPECT_EQ(Text(FormKVR->LabelDisplayWidth), w.width);
        EXPECT_EQ(Text(FormKVR->LabelDisplayHeight), w.height);
        // The PLD and the first two fonts are the same for both displays, and the third font label
        // stays hidden.
        EXPECT_EQ(Text(FormKVR->LabelDisplayPLD), "0x21");
        EXPECT_EQ(Text(FormKVR->LabelFont[0]), "RF0042-0007");
        EXPECT_EQ(Text(FormKVR->LabelFont[1]), "RF0043-0002");
        EXPECT_FALSE(Shown(FormKVR->LabelFont[2]));
        EXPECT_TRUE(Shown(FormKVR->ImageSw2));
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Shown(FormKVR->ImageSWon[i]), w.levers[i]) << i;
        EXPECT_FALSE(Shown(FormKVR->ImageWarningWidth));
        EXPECT_FALSE(Shown(FormKVR->LabelLoader));  // no upload has seen a loader
        EXPECT_EQ(Text(FormQuery->LabelMaxBr), "100");
        // The first nine characters of the switch label are skipped; the rest is the switch byte
        // in hex and the closing bracket.
        EXPECT_EQ(Text(FormQuery->LabelSwitch).substr(9), w.slot == 0 ? "A5]" : "0F]");
        // The panel ends below the fourth font, with the query box inside it.
        EXPECT_EQ(FormKVR->GroupBoxQuery->height(),
                  FormKVR->LabelFont[3]->y() + FormKVR->LabelFont[3]->height() + 10);
        EXPECT_EQ(FormKVR->GroupBoxSimpleDiagnostics->height(),
                  FormKVR->GroupBoxQuery->y() + FormKVR->GroupBoxQuery->height() + 20);
        Grab(FormKVR->GroupBoxSimpleDiagnostics, "diagnostics_" + D(w.slot).Address);
        Grab(FormKVR, "main_diagnostics_" + D(w.slot).Address);
        // Done closes the panel and clears DialogOpen, so the next slot can open its own.
        FormKVR->ButtonDignosticsDone->click();
        EXPECT_FALSE(FormKVR->DialogOpen);
    }
    // Neither query raised any message box.
    EXPECT_TRUE(prompter->MessageTexts().empty());
}

TEST_F(DisplayCommands, ABoard410ShowsNoConfigurationValues) {
    ASSERT_TRUE(Connect(1));
    // Specifying 32 pixels against the reported 16 is what raises the height warning checked
    // below.
    D(1).Height = 32;  // specified otherwise than the display reports
    FormQuery->LabelLoaderVersion->setText("L1.07");  // as an upload's loader entry leaves it
    FormKVR->BitBtnQueryDisplayClick();
    EXPECT_TRUE(Shown(FormKVR->LabelLoader));
    EXPECT_EQ(Text(FormKVR->LabelLoader), "L1.07");
    EXPECT_EQ(Text(FormKVR->LabelPCBtype), "PCB410");
    // The 410 board shows brightness as the bare reply, without the maxBr and minBr range the 630
    // board shows.
    EXPECT_EQ(Text(FormKVR->LabelBrightness), "100");
    EXPECT_FALSE(Shown(FormKVR->LabelDisplayPLD));
    std::string lines;  // the configuration reply kept one line per line
    // The 410's configuration reply is kept line by line, so its Lines= entry can still be looked
    // up after the query.
    EXPECT_TRUE(FormKVR->GetConfigValue("Lines=", lines, ':'));
    EXPECT_EQ(lines, "2");
    EXPECT_FALSE(Shown(FormKVR->LabelFont[0]));
    EXPECT_TRUE(Shown(FormKVR->ImageWarningHeight));
    EXPECT_EQ(StdL1(FormKVR->ImageWarningHeight->toolTip()),
              "Display reports height as 16 but display is specified in the KVR as 32 pixels.");
    // Without font rows, the query box ends 20 pixels under the size rows rather than 10 under the
    // fourth font.
    EXPECT_EQ(FormKVR->GroupBoxQuery->height(),
              FormKVR->LabelDisplayWidth->y() + FormKVR->LabelDisplayHeight->height() + 20);
    Grab(FormKVR->GroupBoxSimpleDiagnostics, "diagnostics_0B");

    // Another display selected: the loader version seen belongs to the previous one.
    FormKVR->DisplayMouseDown(D(0).Icon, Qt::LeftButton, QPoint(1, 1));
    // The click selects slot 0, and the loader version read from slot 1 is cleared rather than
    // shown for it.
    EXPECT_EQ(FormKVR->SelectedDisplay, 0);
    EXPECT_TRUE(Text(FormQuery->LabelLoaderVersion).empty());
}

TEST_F(DisplayCommands, AQueryStopsAtTheFirstQuestionThatFails) {
    ASSERT_TRUE(Connect(0));
    // A first full query fills the panel, so each case can show that its values survive a failed
    // query; Bodies(0) then drains those frames.
    FormKVR->BitBtnQueryDisplayClick();
    ASSERT_EQ(Text(FormKVR->LabelDisplayTime), "09:05:03");
    Bodies(0);
    const struct {
        std::string silentTo;
        size_t asked;
        int serialHelp;
    } cases[] = {{"!?t]", 2, 0}, {"!?j]", 6, 1}, {"!?b]", 10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.silentTo);
        // Connecting again each round is needed because the previous case's time-out disconnected
        // the display.
        ASSERT_TRUE(Connect(0));
        // A marker in the brightness label shows that the failed query cleared it.
        FormQuery->LabelBright->setText("previous");
        // Times(1) silences only the first arrival of that body, so later exchanges are answered
        // again.
        serial.SetFault("0A", c.silentTo, sim::Fault::Silence().Times(1));
        const int helpBefore = Modals("Serial Communications Failure");
        const int logged = Logged("INFORMATION", "Information for display 0A");
        FormKVR->BitBtnQueryDisplayClick();
        const std::vector<std::string> asked = Bodies(0);
        EXPECT_EQ(asked, std::vector<std::string>(QueryBodies.begin(),
                                                  QueryBodies.begin() + long(c.asked)));
        EXPECT_EQ(Modals("Serial Communications Failure") - helpBefore, c.serialHelp);
        // A failed query logs no INFORMATION line.
        EXPECT_EQ(Logged("INFORMATION", "Information for display 0A"), logged);
        // The date, asked first, was already read, so its label is filled while the brightness
        // label is emptied.
        EXPECT_FALSE(Text(FormQuery->LabelDate).empty());
        EXPECT_TRUE(Text(FormQuery->LabelBright).empty());
        // The panel keeps the previous values and its buttons stay disabled.
        EXPECT_EQ(Text(FormKVR->LabelDisplayTime), "09:05:03");
        EXPECT_FALSE(FormKVR->ButtonDignosticsDone->isEnabled());
        EXPECT_FALSE(FormKVR->BitBtnQueryDisplay->isEnabled());
        // The time-out gave the display's share of the port back.
        EXPECT_FALSE(D(0).Connected);
        // No serial slot still names the display's port, so the port was released.
        for (const SerialPortSlot& s : FormComms->SerialSlots)
            EXPECT_NE(s.PortName, D(0).SerialPort);
    }
}

// Sets date, time and brightness on the serial and the TCP display, then reads them back through a
// query.
TEST_F(DisplayCommands, DateTimeAndBrightnessSetThenQueriedBack) {
    for (int slot : {0, 2}) {
        SCOPED_TRACE(slot);
        ASSERT_TRUE(Connect(slot));
        Select(slot);
        FormComponents->PopupControlClick();
        EXPECT_TRUE(FormKVR->GroupBoxControl->isVisible());
        // 2 December 2018 is a Sunday, so the date body is weekday 7, then month 12, day 02, year
        // 18.
        FormKVR->DateTimePickerDate->setDate(QDate(2018, 12, 2));
        // The 700 ms are dropped: the time body carries hours, minutes and seconds only.
        FormKVR->DateTimePickerTime->setTime(QTime(9, 5, 3, 700));
        FormKVR->BitBtnSetDate->click();
        FormKVR->BitBtnSetTime->click();
        FormKVR->TrackBarBrightness->setValue(5);
        // The slider value goes into the body with three digits, 5 becoming 005.
        EXPECT_EQ(Text(FormKVR->LabelBrightnessRequired), "Brightness 5%");
        FormKVR->BitBtnSetBrightness->click();
        EXPECT_EQ(Bodies(slot), (std::vector<std::string>{"!sd7120218]", "!st090503]", "!sb005]"}));
        Grab(FormKVR->GroupBoxControl, "control");
        FormKVR->ButtonControlDone->click();
        EXPECT_FALSE(FormKVR->GroupBoxControl->isVisible());
        EXPECT_TRUE(Bodies(slot).empty());  // no pattern on: Done sends nothing

        // Only the TCP round switches to US order, so both date layouts are checked against what
        // the display sends back.
        FormSettings->CheckBoxUSdateFormat->setChecked(slot == 2);
        FormComponents->PopupDiagnosticsClick();
        EXPECT_EQ(Text(FormKVR->LabelDisplayDate),
                  slot == 2 ? "Sunday, December 2, 2018" : "Sunday, 2 December, 2018");
        EXPECT_EQ(Text(FormKVR->LabelDisplayTime), "09:05:03");
        EXPECT_EQ(Text(FormKVR->LabelBrightness), "5 (maxBr=100, minBr=10)");
        // Closing the dialogs lets the next slot open its control panel.
        FormKVR->CloseDialogs();
    }
    EXPECT_TRUE(prompter->MessageTexts().empty());
}

TEST_F(DisplayCommands, NowSendsTheDateThenTheTime) {
    ASSERT_TRUE(Connect(2));
    FormKVR->BitBtnNowClick();
    const std::vector<std::string> bodies = Bodies(2);
    // Now sends two exchanges, date first, then time.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].substr(0, 3), "!sd");
    EXPECT_EQ(bodies[1].substr(0, 3), "!st");
    const QDate today = QDate::currentDate();
    EXPECT_EQ(FormKVR->DateTimePickerDate->date(), today);
    // Qt numbers Monday 1 through Sunday 7, and the date is written month, day, year. Only the
    // date is compared exactly, since the time body depends on the second it was sent.
    EXPECT_EQ(bodies[0],
              "!sd" + std::to_string(today.dayOfWeek()) + StdL1(today.toString("MMddyy")) + "]");
}

TEST_F(DisplayCommands, TestPatternsAreSwitchedOffBeforeCommandsThatNeedANormalDisplay) {
    ASSERT_TRUE(Connect(0));
    Select(0);
    // DialogOpen is set by hand because the panel is shown directly, and Done is then seen to
    // clear it.
    FormKVR->DialogOpen = true;
    FormKVR->ShowControlPanel();
    FormKVR->BitBtnTP[4]->click();
    FormKVR->BitBtnTimeOut->click();
    FormKVR->BitBtnTimeOut->click();
    FormKVR->BitBtnTP[1]->click();
    FormKVR->EditCommand->setText("!?d");
    FormKVR->BitBtnSendCommand->click();
    FormKVR->BitBtnTP[6]->click();
    FormKVR->BitBtnLEDtest->click();
    FormKVR->BitBtnTP[2]->click();
    FormKVR->BitBtnTP[0]->click();
    FormKVR->EditCommand->clear();
    FormKVR->BitBtnSendCommand->click();
    FormKVR->BitBtnTP[3]->click();
    FormKVR->ButtonControlDone->click();
    // While a pattern is on, each command that needs a normal display is preceded by "!tp0]". The
    // first time-out switches pattern 4 off; the second finds none on and sends "!za]" alone. The
    // typed "!?d" gets its closing bracket, pattern 0 pressed directly goes out once, the empty
    // command is a lone "]", and Done ends pattern 3.
    EXPECT_EQ(Bodies(0), (std::vector<std::string>{"!tp4]", "!tp0]", "!za]", "!za]", "!tp1]",
                                                   "!tp0]", "!?d]", "!tp6]", "!tp0]", "!tl]",
                                                   "!tp2]", "!tp0]", "]", "!tp3]", "!tp0]"}));
    EXPECT_EQ(FormKVR->TestPatternFlag, 0);
    EXPECT_FALSE(FormKVR->DialogOpen);
}

TEST_F(DisplayCommands, TheTestPatternFlagFollowsEachPatternCommandWhateverItsResult) {
    ASSERT_TRUE(Connect(0));
    Select(0);
    FormKVR->DialogOpen = true;
    FormKVR->ShowControlPanel();
    // A refused read fails each exchange yet keeps the link: only the flag rules decide.
    const std::string refused = "x";
    const struct {
        const char* name;
        std::function<void()> press;
        std::string readDelay;
        std::vector<std::string> bodies;
        // flag is the TestPatternFlag expected after the step. A pattern command sets it to 1, and
        // a switch-off or Done clears it to 0 even when the exchange failed. Once it is 0, Done
        // and a time-out send no switch-off.
        int flag;
    } steps[] = {
        {"pattern 4", [] { FormKVR->BitBtnTP[4]->click(); }, "0", {"!tp4]"}, 1},
        {"time out", [] { FormKVR->BitBtnTimeOut->click(); }, "0", {"!tp0]", "!za]"}, 0},
        {"time out again", [] { FormKVR->BitBtnTimeOut->click(); }, "0", {"!za]"}, 0},
        {"done, no pattern", [] { FormKVR->ButtonControlDoneClick(); }, "0", {}, 0},
        {"failed pattern 3", [] { FormKVR->BitBtnTP[3]->click(); }, refused, {"!tp3]"}, 1},
        {"failed switch-off, LED test",
         [] { FormKVR->BitBtnLEDtest->click(); },
         refused,
         {"!tp0]", "!tl]"},
         0},
        {"pattern 6", [] { FormKVR->BitBtnTP[6]->click(); }, "0", {"!tp6]"}, 1},
        {"failed pattern off", [] { FormKVR->BitBtnTP[0]->click(); }, refused, {"!tp0]"}, 0},
        {"pattern 2", [] { FormKVR->BitBtnTP[2]->click(); }, "0", {"!tp2]"}, 1},
        {"done", [] { FormKVR->ButtonControlDoneClick(); }, "0", {"!tp0]"}, 0},
        {"done again", [] { FormKVR->ButtonControlDoneClick(); }, "0", {}, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The read delay is set before each press, so each step runs with a good or refused read
        // whatever the previous step used.
        SetText(FormSettings->EditSerialReadDelay, step.readDelay);
        step.press();
        EXPECT_EQ(Bodies(0), step.bodies);
        EXPECT_EQ(FormKVR->TestPatternFlag, step.flag);
        // No step may drop the connection, refused reads included.
        EXPECT_TRUE(D(0).Connected);
    }
    EXPECT_TRUE(prompter->MessageTexts().empty());
}

TEST_F(DisplayCommands, AChainedCommandIsNotAttemptedAfterATimeOut) {
    const struct {
        const char* name;
        int slot;
        bool patternOn;  // a test pattern is on before the command
        std::function<void()> press;
        std::string chained;  // the body that must not follow
    } cases[] = {
        {"now, serial", 0, false, [] { FormKVR->BitBtnNowClick(); }, "!st"},
        {"now, tcp", 2, false, [] { FormKVR->BitBtnNowClick(); }, "!st"},
        {"pattern off, time out", 0, true, [] { FormKVR->BitBtnTimeOut->click(); }, "!za]"},
        {"pattern off, typed command", 2, true, [] { FormKVR->BitBtnSendCommand->click(); },
         "!?d]"},
    };
    // The typed command used by the last case is set once for all cases.
    FormKVR->EditCommand->setText("!?d");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Connect(c.slot));
        Select(c.slot);
        // Forcing the flag decides whether the first exchange is the switch-off "!tp0]" or the
        // command itself.
        FormKVR->TestPatternFlag = c.patternOn ? 1 : 0;
        FormKVR->DialogOpen = true;
        FormKVR->ShowControlPanel();
        // The first exchange of the pair goes unanswered.
        LineOf(c.slot).SetFault(D(c.slot).Address, "", sim::Fault::Silence().Times(1));
        // Clearing the prompts lets the count below see only this case's message box.
        prompter->prompts.clear();
        const int sent = Logged("TRANSMITION", c.chained);
        const int errors = Logged("ERROR", "command not sent");
        c.press();
        const std::vector<std::string> bodies = Bodies(c.slot);
        ASSERT_EQ(bodies.size(), 1u);
        // The one body sent must not start with the chained one, so the exchange that timed out
        // was the first of the pair.
        EXPECT_EQ(bodies[0].rfind(c.chained, 0), std::string::npos);
        EXPECT_EQ(prompter->MessageTexts().size(), 1u);  // the time-out's box alone
        EXPECT_EQ(Logged("TRANSMITION", c.chained), sent);
        EXPECT_EQ(Logged("ERROR", "command not sent"), errors);  // not even tried
        EXPECT_FALSE(D(c.slot).Connected);
        // The flag is cleared even though the switch-off went unanswered.
        EXPECT_EQ(FormKVR->TestPatternFlag, 0);
        // Faults are cleared so the next case's Connect is answered.
        LineOf(c.slot).ClearFaults();
    }
}

TEST_F(DisplayCommands, ShortRepliesAreReadWithoutTheirTerminator) {
    // This display under address 0A answers the switch, brightness and failed-LED questions with
    // bare values and no closing bracket.
    serial.AddDisplay({.address = "0A",
                       .serialNumber = "91B000000001",
                       .width = 96,
                       .height = 16,
                       .replies = {{"!?j]", "5"}, {"!?b]", "5"}, {"!?e]", "12"}}});
    ASSERT_TRUE(Connect(0));
    FormKVR->BitBtnQueryDisplayClick();
    // With the short reply, the switch label shows "5]" and no lever lights.
    EXPECT_EQ(Text(FormQuery->LabelSwitch).substr(9), "5]");
    EXPECT_TRUE(Shown(FormKVR->ImageSw2));
    for (size_t i = 0; i < 8; ++i) EXPECT_FALSE(Shown(FormKVR->ImageSWon[i])) << i;
    EXPECT_EQ(Text(FormKVR->LabelBrightness), "5 (maxBr=100, minBr=10)");
    EXPECT_EQ(Text(FormKVR->LabelFailedLEDs), "12");
}

TEST_F(DisplayCommands, ASerialLineThatDiesMidSessionEndsTheCommandAtOnce) {
    // Enough attempts that a dead line taken for a silent one would end in the time-out box.
    SetText(FormSettings->EditSerialReadAttempts, "100");
    // Query opens the diagnostics popup; Content sends one new line from the content panel.
    enum Action { Query, Content };
    const struct {
        const char* name;
        Action action;
        const char* closesOn;  // the line dies once this command arrived; none: before it
        bool drawn;            // the icon shows the new content
    } cases[] = {
        {"query, gone before", Query, nullptr, false},
        {"query, gone at the second question", Query, "!?t]", false},
        {"content, gone before", Content, nullptr, false},
        {"content, gone after it arrived", Content, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own line, so a hung-up or closed line does not carry into the next
        // case.
        sim::SerialLine line;
        line.AddDisplay({.address = "0A", .serialNumber = "91B000000001"});
        // An adapter's name, gone with the line: the pseudo-terminal's own number may be taken
        // by another program's line at once.
        const std::string port = folder->Path() + "ttyUSB0";
        // The line is published under the adapter-like path inside the test folder, and slot 0 is
        // pointed at it before connecting.
        ASSERT_TRUE(line.OfferAs(port));
        D(0).SerialPort = port;
        Select(0);
        ASSERT_TRUE(FormKVR->ConnectDisplay());
        // Old content is set up so a failed send can be seen to leave it in place.
        D(0).ContentLines = {"old", "", "", ""};
        D(0).ShownLines = D(0).ContentLines;
        D(0).ContentShown = true;
        // closesOn "" matches any body, so the line dies only after the content command got there;
        // that is why this case expects the new line drawn.
        if (c.closesOn)
            line.SetFault("0A", c.closesOn, sim::Fault::CloseLink());
        else
            line.HangUp();
        prompter->prompts.clear();
        if (c.action == Query) {
            FormComponents->PopupDiagnosticsClick();
        } else {
            FormComponents->PopupContentClick();
            FormKVR->EditLine[0]->setText("New");
            FormKVR->BitBtnSendContent->click();
            EXPECT_EQ(D(0).ShownLines[0], c.drawn ? "New" : "old");
            EXPECT_EQ(D(0).ContentLines[0], c.drawn ? "New" : "old");
        }
        // Whichever way the line died, the display is disconnected, its link released and the
        // panel closed.
        EXPECT_FALSE(D(0).Connected);
        EXPECT_FALSE(FormComms->HoldsLink(0));
        EXPECT_FALSE(FormKVR->DialogOpen);
        const std::vector<std::string> boxes = prompter->MessageTexts();
        // Exactly one box is expected: the disconnect message naming the port. The serial-failure
        // dialog that a silent line would raise after 100 attempts must not appear.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(
            boxes[0].rfind("Disconnecting from " + port + " as its serial port has failed.", 0),
            0u);
        EXPECT_EQ(Modals("Serial Communications Failure"), 0);

        // Connecting again says at once that the port is not there.
        prompter->prompts.clear();
        // Clearing faults does not bring the line back: the port stays gone, so connecting fails
        // at once.
        line.ClearFaults();
        EXPECT_FALSE(FormKVR->ConnectDisplay());
        ASSERT_EQ(prompter->MessageTexts().size(), 1u);
        EXPECT_EQ(prompter->MessageTexts()[0].rfind("Serial port unavailable.", 0), 0u);
    }
}

TEST_F(DisplayCommands, ContentGoesToTheDisplayAndScrollsOnItsIcon) {
    // With double height, the 32-pixel display leaves two editable lines, and mode 5 appears in
    // the body as "!m5".
    FormSettings->CheckBoxDoubleHeight->setChecked(true);
    FormSettings->EditMode->setText("5");
    FormSettings->CheckBox2Ddl->setChecked(true);
    ASSERT_TRUE(Connect(2));  // 32 pixels: four lines, two with double height
    Select(2);
    FormComponents->PopupContentClick();
    ASSERT_TRUE(FormKVR->GroupBoxContent->isVisible());
    EXPECT_TRUE(FormKVR->EditLine[1]->isEnabled());
    EXPECT_FALSE(FormKVR->EditLine[2]->isEnabled());
    // Justification item 2 is "R"; item 1, chosen for the second line, goes out as C.
    EXPECT_EQ(FormKVR->ComboBoxLineJust[0]->itemText(2), "R");
    FormKVR->EditLine[0]->setText("ABC");
    FormKVR->CheckBoxLineScroll[0]->setChecked(true);
    FormKVR->RadioGroupLineColourItems[0]->button(1)->click();
    FormKVR->EditLine[1]->setText("a<b>]");
    FormKVR->ComboBoxLineJust[1]->setCurrentIndex(1);
    FormKVR->RadioGroupLineColourItems[1]->button(2)->click();
    FormKVR->BitBtnSendContent->click();
    EXPECT_EQ(Bodies(2),
              std::vector<std::string>{"!ps01!m5!dl01S1L<\\gABC>!dl02jpC<\\aa<b>]>!pl01]"});
    const display& d = D(2);
    EXPECT_TRUE(d.ContentShown);
    EXPECT_EQ(d.LineColour[0], ColourGreen);
    EXPECT_EQ(d.LineColour[1], ColourYellow);
    Grab(FormKVR->GroupBoxContent, "content");
    FormKVR->ButtonDoneContent->click();

    // The scrolling line moves on the icon every tick; the other stays.
    std::vector<std::string> shown;
    // One timer tick per pass: the scrolling line drops a leading character each tick down to "C",
    // then shows the full "ABC" again.
    for (int tick = 0; tick < 5; ++tick) {
        FormKVR->TimerOncePerSecondTimer();
        shown.push_back(d.ShownLines[0]);
        EXPECT_EQ(d.ShownLines[1], "a<b>]");
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"ABC", "BC", "C", "ABC", "ABC"}));
    Grab(d.Icon, "icon_content");

    FormComponents->PopupContentClick();
    EXPECT_TRUE(FormKVR->CheckBoxLineScroll[0]->isChecked());
    EXPECT_EQ(FormKVR->RadioGroupLineColourItems[0]->checkedId(), 1);
    FormKVR->BitBtnClearDisplay->click();
    EXPECT_EQ(Bodies(2), std::vector<std::string>{"!ps01!m5!dl01jpL< >!dl02jpL< >!pl01]"});
    EXPECT_FALSE(d.ContentShown);
    EXPECT_EQ(d.ContentLines[0], "");
    EXPECT_EQ(d.ScrollPos[0], -1);
    EXPECT_EQ(d.LineColour[1], ColourRed);
}

TEST_F(DisplayCommands, ContentTheDisplayRefusesIsNeitherStoredNorDrawn) {
    ASSERT_TRUE(Connect(2));
    Select(2);
    const std::string warning = "Display 1C refused the content: ERR";
    // Counts the IO log lines equal to the warning, so each case checks only the difference it
    // added.
    const auto ioErrors = [&] {
        const std::vector<std::string> lines = FormIOLog->Lines();
        return std::count(lines.begin(), lines.end(), warning);
    };
    const struct {
        const char* name;
        bool clear;
        bool refused;
    } cases[] = {
        {"content acknowledged", false, false},
        {"content refused", false, true},
        {"clear acknowledged", true, false},
        {"clear refused", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        display& d = D(2);
        // Each case starts from "old" drawn on the icon; a copy of the picture tells whether the
        // send redrew it.
        d.ContentLines = {"old", "", "", ""};
        d.ShownLines = d.ContentLines;
        d.ContentShown = true;
        FormKVR->DrawDisplay(2);
        const QImage before = d.Icon->Picture.copy();
        tcp.ClearFaults();
        // The garbage reply is taken as a refusal; cases without it get the simulator's normal
        // acknowledgement.
        if (c.refused) tcp.SetFault("1C", "", sim::Fault::Garbage(" [R1C!pl ERR]"));
        const int logged = Logged("ERROR", warning);
        const auto ioLogged = ioErrors();
        prompter->prompts.clear();
        FormComponents->PopupContentClick();
        FormKVR->EditLine[0]->setText("New");
        (c.clear ? FormKVR->BitBtnClearDisplay : FormKVR->BitBtnSendContent)->click();
        EXPECT_EQ(Bodies(2).size(), 1u);
        // A refusal keeps "old", an acknowledged clear leaves it empty, and acknowledged content
        // stores "New".
        const std::string kept = c.refused ? "old" : c.clear ? "" : "New";
        EXPECT_EQ(d.ContentLines[0], kept);
        EXPECT_EQ(d.ShownLines[0], kept);
        // Only an acknowledged clear turns ContentShown off.
        EXPECT_EQ(d.ContentShown, c.refused || !c.clear);
        EXPECT_EQ(d.Icon->Picture == before, c.refused);
        if (c.refused)
            EXPECT_EQ(Status(), warning);
        else
            EXPECT_NE(Status().find(" bytes received from "), std::string::npos);
        EXPECT_EQ(Logged("ERROR", warning) - logged, c.refused ? 1 : 0);
        EXPECT_EQ(ioErrors() - ioLogged, c.refused ? 1 : 0);
        EXPECT_TRUE(prompter->MessageTexts().empty());
        // A refusal keeps the link and raises no message box.
        EXPECT_TRUE(d.Connected);
        FormKVR->ButtonDoneContent->click();
    }
}

TEST_F(DisplayCommands, ASilentDisplayGivesUpItsLinkAndKeepsTheContentShown) {
    const struct {
        int slot;
        bool content;  // else a control command
    } cases[] = {{2, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        ASSERT_TRUE(Connect(c.slot));
        Select(c.slot);
        // Only the first exchange goes unanswered.
        LineOf(c.slot).SetFault(D(c.slot).Address, "", sim::Fault::Silence().Times(1));
        const size_t boxes = prompter->MessageTexts().size();
        if (c.content) {
            FormComponents->PopupContentClick();
            FormKVR->EditLine[0]->setText("Late");
            FormKVR->BitBtnSendContent->click();
            EXPECT_FALSE(FormKVR->GroupBoxContent->isVisible());
            EXPECT_TRUE(D(c.slot).ContentShown);  // the icon keeps the new line
            EXPECT_EQ(D(c.slot).ShownLines[0], "Late");
        } else {
            FormComponents->PopupControlClick();
            FormKVR->BitBtnLEDtest->click();
            EXPECT_FALSE(FormKVR->GroupBoxControl->isVisible());
        }
        EXPECT_FALSE(FormKVR->DialogOpen);
        EXPECT_FALSE(D(c.slot).Connected);
        // The time-out raises exactly one new box.
        EXPECT_EQ(prompter->MessageTexts().size(), boxes + 1);
        // No port or socket slot keeps a user once the display has given up its link.
        for (const SerialPortSlot& s : FormComms->SerialSlots) EXPECT_EQ(s.Users, 0);
        for (const SocketSlot& s : FormComms->SocketSlots) EXPECT_EQ(s.Users, 0);
    }
}

}  // namespace
