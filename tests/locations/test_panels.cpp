/*
 * Tests for the location window's display panels. The first three tests check pure helpers against
 * tables: PlacePanel for panel position, PopupEnabling for the popup menu, and ComputeLinkPanel
 * for the link controls. The PanelsTest cases then drive the forms FormKVR, FormComponents,
 * FormSettings and FormDefine through one serial display that SetUp prepares. In most of those
 * cases ShowEditDisplayPanel or ShowContentPanel fills a panel from the selected display. Control
 * edits then write back to that display, and Done or another command closes the panel. Message
 * boxes are recorded by prompter, so the tests can count and read the warnings.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <functional>

#include "locations/panels.h"
#include "locations/unitcomponents.h"
#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "shell/timage.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"
#include "support/input_events.h"

// PlacePanel puts the panel's top-left corner at the icon's centre, then pulls it back so it stays
// 5 pixels inside the bevel's right, top and bottom edges. For the second row the centre x is
// 700+30=730, and 730+200 passes the right edge at 810, so x becomes 810-200-5=605. A bottom
// overflow works the same way: 550-100-5=445. The left edge is not clamped.
TEST(PanelPlacement, HeldInsideTheBevel) {
    const QRect bevel(10, 50, 800, 500);  // right 810, bottom 550
    const QSize panel(200, 100);
    struct Case {
        QRect icon;
        QPoint expected;
    } cases[] = {
        {QRect(100, 200, 60, 40), QPoint(130, 220)},    // centre of the icon
        {QRect(700, 200, 60, 40), QPoint(605, 220)},    // pulled in from the right
        {QRect(100, 30, 20, 10), QPoint(110, 55)},      // pushed below the top
        {QRect(100, 500, 60, 40), QPoint(130, 445)},    // pulled up from the bottom
        {QRect(-300, 200, 60, 40), QPoint(-270, 220)},  // the left edge is not held
        {QRect(100, 200, 61, 41), QPoint(130, 220)},    // halves truncate
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlacePanel(c.icon, bevel, panel), c.expected) << c.icon.x();
}

TEST(PopupMenu, EnablingTable) {
    // address, connected, locked, warning, admin, lock-stops-connect, recovery ticked
    struct Case {
        // The seven flags follow the order given in the comment above, so the first row is a
        // display with an address, shown in administrator mode, with nothing else set.
        PopupState s;
        // Expected PopupItems fields in the same order as the checks below; each 1 or 0 in the
        // rows converts to bool.
        bool del, edit, lock, unlockCaption, conn, disconnectCaption, control, diag, content,
            upload, recVisible, recEnabled;
    } cases[] = {
        {{true, false, false, false, true, false, false}, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {{true, true, false, false, true, false, false}, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0},
        {{true, true, false, true, true, false, false}, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0},
        {{true, true, false, false, false, false, false}, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 0},
        {{true, false, true, false, true, true, true}, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {{true, false, true, false, true, false, false}, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {{false, false, false, false, true, false, true}, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {{true, false, false, false, true, false, true}, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1},
        {{true, false, false, false, false, false, true}, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},
    };
    // The rows cover these rules. Connection unlocks control, diagnostics, content and upload, but
    // a warning blocks upload. Without administrator mode, delete, edit, lock and control are off.
    // A lock disables delete and edit, and it disables connect only when lock-stops-connect is
    // set. Recovery is shown only when it is ticked and the display has an address, and it is
    // enabled only in administrator mode.
    int row = 0;
    for (const Case& c : cases) {
        PopupItems m = PopupEnabling(c.s);
        // Each failure message carries the row index, counted from zero, so a bad row can be found
        // in the table.
        EXPECT_EQ(m.deleteEnabled, c.del) << row;
        EXPECT_EQ(m.editEnabled, c.edit) << row;
        EXPECT_EQ(m.lockEnabled, c.lock) << row;
        EXPECT_EQ(m.lockShowsUnlock, c.unlockCaption) << row;
        EXPECT_EQ(m.connectEnabled, c.conn) << row;
        EXPECT_EQ(m.connectShowsDisconnect, c.disconnectCaption) << row;
        EXPECT_EQ(m.controlEnabled, c.control) << row;
        EXPECT_EQ(m.diagnosticsEnabled, c.diag) << row;
        EXPECT_EQ(m.contentEnabled, c.content) << row;
        EXPECT_EQ(m.uploadEnabled, c.upload) << row;
        EXPECT_EQ(m.recoveryVisible, c.recVisible) << row;
        EXPECT_EQ(m.recoveryEnabled, c.recEnabled) << row;
        ++row;
    }
}

TEST(LinkPanel, ViewForDisplayStates) {
    // A default-constructed display has no address, so ComputeLinkPanel is expected to switch
    // every link control off.
    display none;  // no address
    display serial;
    serial.HasAddress = true;
    serial.IsSerial = true;
    serial.SerialPort = "/dev/ttyUSB0";
    display ether;
    ether.HasAddress = true;
    ether.IPAddress = "127.0.0.1";
    ether.IPPort = "2001";
    display serialOn = serial;
    serialOn.Connected = true;
    display etherOnWarn = ether;
    etherOnWarn.Connected = true;
    etherOnWarn.SizeWarning = true;
    const std::vector<std::string> ports = {"/dev/ttyUSB0"};

    // The third argument is a port count; it is 1 here with one listed port and 0 with the {"no
    // ports"} placeholder below.
    LinkPanelView v = ComputeLinkPanel(none, false, 1, ports);
    EXPECT_FALSE(v.radiosEnabled || v.serialConnectEnabled || v.ethernetConnectEnabled ||
                 v.portEnabled || v.ipEnabled || v.connectedPictureVisible ||
                 v.disconnectedPictureVisible || v.commandButtonsEnabled);
    EXPECT_FALSE(v.thumbsUp);

    // With no serial ports the status reports it and port, baud and connect are disabled, but the
    // connect button stays visible and the first baud item is still selected.
    v = ComputeLinkPanel(serial, false, 0, {"no ports"});
    EXPECT_EQ(v.status, "No serial ports available.");
    EXPECT_FALSE(v.portEnabled || v.baudEnabled || v.serialConnectEnabled);
    EXPECT_TRUE(v.serialConnectVisible && v.selectBaudItem1);

    // With its port present, a serial display that is not connected can pick the port and connect,
    // and it shows the disconnected picture with an empty status.
    v = ComputeLinkPanel(serial, false, 1, ports);
    EXPECT_TRUE(v.portEnabled && v.serialConnectEnabled && v.disconnectedPictureVisible);
    EXPECT_EQ(v.portText, "/dev/ttyUSB0");
    EXPECT_TRUE(v.status.empty());

    // A connected display is offered Disconnect, not Connect. Its link kind, address and port are
    // locked. Its port missing from the list gives portGoneWarning, which quotes the display's own
    // port.
    v = ComputeLinkPanel(serialOn, true, 0, {"no ports"});
    EXPECT_FALSE(v.serialConnectVisible);  // never offered for a connected display
    EXPECT_TRUE(v.disconnectVisible && v.bridgeVisible && v.firmwareEnabled);
    EXPECT_FALSE(v.radiosEnabled || v.addressEnabled || v.portEnabled);
    EXPECT_EQ(v.portGoneWarning, "Serial port /dev/ttyUSB0 no longer available.");

    // An Ethernet display that is connected but carries a size warning still enables its command
    // buttons, while firmware and the IP field stay off. Its IP address is echoed into ipText.
    v = ComputeLinkPanel(etherOnWarn, false, 1, ports);
    EXPECT_FALSE(v.ethernetConnectVisible || v.firmwareEnabled || v.ipEnabled || v.bridgeVisible);
    EXPECT_TRUE(v.commandButtonsEnabled && !v.serialKind);
    EXPECT_EQ(v.ipText, "127.0.0.1");
}

// Each PanelsTest case starts from display 0 selected as a serial display. Its address is 0B, on
// /dev/ttyUSB0 at 9600 baud, with 3 lines. The window's port list, count and port combo box each
// hold that one port.
class PanelsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The icon is kept in a member so tests can hand it to DisplayMouseDown as the pressed
        // icon.
        icon = new TImage(FormKVR);
        icon->setGeometry(100, 100, 80, 40);
        display& d = FormKVR->Displays[0];
        d.Icon = icon;
        d.HasAddress = true;
        d.Address = "0B";
        d.IsSerial = true;
        d.SerialPort = "/dev/ttyUSB0";
        d.Baud = "9600";
        d.Lines = 3;
        FormKVR->SelectedDisplay = 0;
        FormKVR->SerialPortList = {"/dev/ttyUSB0"};
        FormKVR->SerialPortCount = 1;
        FormKVR->ComboBoxSerialPort->clear();
        FormKVR->ComboBoxSerialPort->addItem("/dev/ttyUSB0");
    }
    // The shown window's edit panel, editable, for the first display on one of two ports.
    void EditWithTwoPorts(const std::string& address, const std::string& port) {
        // The combo box already holds /dev/ttyUSB0 from SetUp, so one addItem makes its items
        // match this two-port list in order.
        FormKVR->SerialPortList = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
        FormKVR->SerialPortCount = 2;
        FormKVR->ComboBoxSerialPort->addItem("/dev/ttyUSB1");
        FormKVR->Displays[0].Address = address;
        FormKVR->Displays[0].SerialPort = port;
        // Focus, key and mouse tests need a visible, active window; the ASSERT ends only this
        // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        FormKVR->show();
        FormKVR->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FormKVR));
        FormKVR->SetAdministratorMode(true);  // the panel is editable only then
        // DialogOpen is set before the panel is shown, as the other tests do before
        // ShowEditDisplayPanel.
        FormKVR->DialogOpen = true;
        FormKVR->ShowEditDisplayPanel();
    }

    TImage* icon = nullptr;
};

// Filling the controls fires their change handlers; none of them may write back into the display
// or mark the location modified.
TEST_F(PanelsTest, FillingTheEditPanelLeavesTheDisplayAlone) {
    const display before = FormKVR->Displays[0];
    FormKVR->DialogOpen = true;
    FormKVR->ShowEditDisplayPanel();
    const display& d = FormKVR->Displays[0];
    EXPECT_EQ(d.SerialPort, before.SerialPort);
    EXPECT_EQ(d.Baud, "9600");
    EXPECT_EQ(FormKVR->ComboBoxSerialBaud->currentText(), "9600");
    EXPECT_EQ(FormKVR->ComboBoxDisplayAddress->currentText(), "0B");
    EXPECT_FALSE(FormKVR->LocationModified);
}

// An address of one character counts as no address: the display loses its link, which then reads
// "Not defined.", and the label asks for an address. The second character restores the address and
// brings back the serial port the display had before.
TEST_F(PanelsTest, ShortAddressRemovesItAndTheSecondCharacterRestoresIt) {
    FormKVR->ShowEditDisplayPanel();
    FormKVR->ComboBoxDisplayAddress->setEditText("0");
    display& d = FormKVR->Displays[0];
    EXPECT_FALSE(d.HasAddress);
    EXPECT_EQ(d.SerialPort, "Not defined.");
    EXPECT_EQ(d.IPAddress, "Not defined.");
    EXPECT_EQ(FormKVR->LabelDisplayAddress->text(), "Display must have an address:");
    FormKVR->ComboBoxDisplayAddress->setEditText("0C");
    EXPECT_TRUE(d.HasAddress);
    EXPECT_EQ(d.Address, "0C");
    EXPECT_EQ(d.SerialPort, "/dev/ttyUSB0");
    EXPECT_TRUE(FormKVR->LocationModified);
}

// Opening the content panel from the popup first stores the edit panel's fields, such as the typed
// name, then hides the edit panel. DialogOpen stays set because another panel is now open.
TEST_F(PanelsTest, OpeningAnotherPanelStoresTheEditPanelFirst) {
    FormKVR->DialogOpen = true;
    FormKVR->ShowEditDisplayPanel();
    FormKVR->EditDisplayName->setText("Platform 2");
    FormComponents->PopupContentClick();
    EXPECT_EQ(FormKVR->Displays[0].Name, "Platform 2");
    EXPECT_FALSE(FormKVR->GroupBoxDisplay->isVisible());
    EXPECT_TRUE(FormKVR->DialogOpen);
    // 3 lines with double height: only line 1 is offered.
    FormSettings->CheckBoxDoubleHeight->setChecked(true);
    FormKVR->ShowContentPanel();
    EXPECT_TRUE(FormKVR->EditLine[0]->isEnabled());
    EXPECT_FALSE(FormKVR->EditLine[1]->isEnabled());
}

// Display 1 shares display 0's serial port under address 0C, and HighestDisplay=1 brings it into
// the uniqueness check.
TEST_F(PanelsTest, AddressChangeWarnsOfADuplicateLinkUnlessCheckedOnConnectOnly) {
    display& twin = FormKVR->Displays[1];
    twin.Icon = new TImage(FormKVR);
    twin.HasAddress = true;
    twin.Address = "0C";
    twin.IsSerial = true;
    twin.SerialPort = "/dev/ttyUSB0";
    FormKVR->HighestDisplay = 1;
    FormKVR->ShowEditDisplayPanel();
    for (bool onConnectOnly : {true, false}) {
        FormSettings->CheckBoxValConOnly->setChecked(onConnectOnly);
        // Prompts are cleared on each pass, so the final check sees only the single warning from
        // the unchecked pass.
        prompter->prompts.clear();
        // Going to one character and back puts display 0 on the twin's 0C. The warning appears
        // only when checking is not limited to connect time.
        FormKVR->ComboBoxDisplayAddress->setEditText("0");
        FormKVR->ComboBoxDisplayAddress->setEditText("0C");
        EXPECT_EQ(prompter->MessageTexts().size(), onConnectOnly ? 0u : 1u);
    }
    EXPECT_EQ(prompter->MessageTexts(),
              std::vector<std::string>{
                  "Not a unique connection. /dev/ttyUSB0 and address 0C used by another display."});
}

// Each link control is checked on its own. A change that leaves display 0's link equal to the
// twin's must warn, unless checking waits until connect.
TEST_F(PanelsTest, EveryLinkFieldChangeWarnsOfADuplicateLinkUnlessCheckedOnConnectOnly) {
    // Display 1 uses display 0's serial port and its TCP link, both with address 0B.
    display& twin = FormKVR->Displays[1];
    twin.Icon = new TImage(FormKVR);
    twin.HasAddress = true;
    twin.Address = "0B";
    twin.SerialPort = "/dev/ttyUSB0";
    twin.IPAddress = "10.0.0.5";
    twin.IPPort = "2001";
    FormKVR->HighestDisplay = 1;
    display& d = FormKVR->Displays[0];
    FormKVR->ShowEditDisplayPanel();
    using Step = std::function<void()>;
    const struct {
        const char* name;
        bool serial;  // the display's link kind before the change
        Step away;    // moves the control off the twin's value first, unchecked
        Step change;
    } cases[] = {
        {"port", true, [] { FormKVR->ComboBoxSerialPort->setEditText("/dev/ttyUSB1"); },
         [] { FormKVR->ComboBoxSerialPort->setEditText("/dev/ttyUSB0"); }},
        {"baud", true, [] { FormKVR->ComboBoxSerialBaud->setEditText("9600"); },
         [] { FormKVR->ComboBoxSerialBaud->setEditText("19200"); }},
        {"name", true, [] { FormKVR->EditDisplayName->setText("Gate"); },
         [] { FormKVR->EditDisplayName->setText("Gate 4"); }},
        // The radio buttons' own state depends on the whole window: their handlers directly.
        {"serial click", false, nullptr, [] { FormKVR->RadioButtonSerialClick(); }},
        {"ethernet click", true, nullptr, [] { FormKVR->RadioButtonEthernetClick(); }},
        {"IP address", false, [] { FormKVR->EditIPaddress->setText("10.0.0.6"); },
         [] { FormKVR->EditIPaddress->setText("10.0.0.5"); }},
        {"TCP port", false, [] { FormKVR->EditEthernetPort->setText("2002"); },
         [] { FormKVR->EditEthernetPort->setText("2001"); }},
    };
    // Each case runs twice, with the on-connect-only setting checked and then unchecked.
    for (const auto& c : cases)
        for (bool onConnectOnly : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (onConnectOnly ? ", on connect only" : ""));
            // Checking stays limited to connect during the setup steps, so they raise no prompts
            // of their own.
            FormSettings->CheckBoxValConOnly->setChecked(true);
            d.IsSerial = c.serial;
            // RefreshCommControls shows the link kind set just above, so the radio cases start
            // from the other kind.
            FormKVR->RefreshCommControls();
            FormKVR->ComboBoxSerialPort->setEditText("/dev/ttyUSB0");
            FormKVR->EditIPaddress->setText("10.0.0.5");
            FormKVR->EditEthernetPort->setText("2001");
            // The away step makes the later change a real change of the control's text; setting a
            // control to the text it already shows would not be a change.
            if (c.away) c.away();
            // The setup edits wrote through to display 0, so its link is reset to the twin's
            // before the change under test.
            d.SerialPort = "/dev/ttyUSB0";
            d.IPAddress = "10.0.0.5";
            d.IPPort = "2001";
            FormSettings->CheckBoxValConOnly->setChecked(onConnectOnly);
            prompter->prompts.clear();
            c.change();
            const auto texts = prompter->MessageTexts();
            if (onConnectOnly) {
                EXPECT_TRUE(texts.empty());
            } else {
                ASSERT_EQ(texts.size(), 1u);
                // rfind with start position 0 matches only at the beginning, so this checks that
                // the text starts with the prefix.
                EXPECT_EQ(texts[0].rfind("Not a unique connection. ", 0), 0u) << texts[0];
            }
        }
}

// After the edit panel closes, its controls still show display 0's serial link. Opening the
// content panel for an Ethernet display must not copy those controls into it: IsSerial, SerialPort
// and LocationModified all stay as they were.
TEST_F(PanelsTest, OpeningTheContentPanelLeavesTheDisplaysLinkAlone) {
    FormKVR->ShowEditDisplayPanel();  // the link controls now show display 0's serial link
    FormKVR->BitBtnEditDoneClick();
    display& ethernet = FormKVR->Displays[1];
    ethernet.Icon = new TImage(FormKVR);
    ethernet.HasAddress = true;
    ethernet.Address = "1D";
    ethernet.IPAddress = "10.0.0.9";
    ethernet.IPPort = "4001";
    FormKVR->HighestDisplay = 1;
    FormKVR->SelectedDisplay = 1;
    FormKVR->LocationModified = false;
    FormKVR->ShowContentPanel();
    EXPECT_EQ(FormKVR->ComboBoxDisplayAddress->currentText(), "1D");
    EXPECT_FALSE(ethernet.IsSerial);
    EXPECT_EQ(ethernet.IPAddress, "10.0.0.9");
    EXPECT_TRUE(ethernet.SerialPort.empty());
    EXPECT_FALSE(FormKVR->LocationModified);
}

// With no selection, edits to the link controls and a radio handler call change nothing in display
// 0.
TEST_F(PanelsTest, LinkEventsWithoutSelectionDoNothing) {
    FormKVR->ShowEditDisplayPanel();
    FormKVR->SelectedDisplay = -1;
    FormKVR->EditIPaddress->setText("10.0.0.9");
    FormKVR->ComboBoxSerialBaud->setEditText("19200");
    FormKVR->RadioButtonEthernetClick();
    EXPECT_EQ(FormKVR->Displays[0].Baud, "9600");
    EXPECT_TRUE(FormKVR->Displays[0].IsSerial);
}

// An address or port can be changed only by the list's own navigation. Typing, deleting, pasting
// and Enter leave the choice and the items alone, and Tab or Shift+Tab moves focus away as usual.
TEST_F(PanelsTest, KeysInTheAddressAndPortListsChangeNoChoiceAndTabMovesOn) {
    display& d = FormKVR->Displays[0];
    ASSERT_NO_FATAL_FAILURE(EditWithTwoPorts("0D", "/dev/ttyUSB1"));
    const struct {
        const char* name;
        QComboBox* list;
        // A pointer to the matching display field lets one loop check the address and the port
        // through d.*c.field.
        std::string display::*field;
        const char* chosen;
        Qt::Key step;         // the list's own navigation
        const char* stepped;  // the item it selects
    } lists[] = {
        {"address", FormKVR->ComboBoxDisplayAddress, &display::Address, "0D", Qt::Key_Down, "0E"},
        {"port", FormKVR->ComboBoxSerialPort, &display::SerialPort, "/dev/ttyUSB1", Qt::Key_Up,
         "/dev/ttyUSB0"},
    };
    // The clipboard holds a valid address, so a paste that was accepted would visibly change the
    // address list.
    QApplication::clipboard()->setText("0A");
    for (const auto& c : lists) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.list->isEnabled());
        ASSERT_EQ(c.list->currentText(), c.chosen);
        // The items are kept for comparison after each key, because an editable QComboBox adds the
        // typed text as a new item on Enter by default.
        const QStringList items = [&] {
            QStringList all;
            for (int i = 0; i < c.list->count(); ++i) all << c.list->itemText(i);
            return all;
        }();
        const struct {
            const char* name;
            std::function<void()> press;
            bool movesFocus;
        } keys[] = {
            {"Tab", [&] { QTest::keyClick(c.list, Qt::Key_Tab); }, true},
            {"Shift+Tab", [&] { QTest::keyClick(c.list, Qt::Key_Backtab, Qt::ShiftModifier); },
             true},
            {"a character", [&] { QTest::keyClicks(c.list, "x"); }, false},
            {"a digit", [&] { QTest::keyClick(c.list, Qt::Key_1); }, false},
            {"Backspace", [&] { QTest::keyClick(c.list, Qt::Key_Backspace); }, false},
            {"Delete", [&] { QTest::keyClick(c.list, Qt::Key_Delete); }, false},
            {"paste", [&] { QTest::keyClick(c.list, Qt::Key_V, Qt::ControlModifier); }, false},
            {"Enter", [&] { QTest::keyClick(c.list, Qt::Key_Return); }, false},
        };
        for (const auto& k : keys) {
            SCOPED_TRACE(k.name);
            // Focus is given back before every key, because the Tab cases move it away.
            c.list->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(c.list->hasFocus());
            k.press();
            EXPECT_EQ(c.list->hasFocus(), !k.movesFocus);
            EXPECT_EQ(c.list->currentText().toStdString(), c.chosen);
            EXPECT_EQ(d.*c.field, c.chosen);
            const QStringList now = [&] {
                QStringList all;
                for (int i = 0; i < c.list->count(); ++i) all << c.list->itemText(i);
                return all;
            }();
            EXPECT_EQ(now, items);
        }
    }
    // No key counted as an edit of the location.
    EXPECT_FALSE(FormKVR->LocationModified);
    // Done stores what the user chose, not the first item.
    FormKVR->BitBtnEditDoneClick();
    EXPECT_EQ(d.Address, "0D");
    EXPECT_EQ(d.SerialPort, "/dev/ttyUSB1");
    EXPECT_TRUE(d.HasAddress);

    // The lists' own navigation still selects, as in any list.
    FormKVR->ShowEditDisplayPanel();
    for (const auto& c : lists) {
        SCOPED_TRACE(c.name);
        c.list->setFocus(Qt::TabFocusReason);
        // Down moves the address from 0D to 0E; Up moves the port from /dev/ttyUSB1 to
        // /dev/ttyUSB0.
        QTest::keyClick(c.list, c.step);
        EXPECT_EQ(c.list->currentText().toStdString(), c.stepped);
        EXPECT_EQ(d.*c.field, c.stepped);
    }
}

// The wheel over an address, port or speed list the user has not chosen to use leaves it alone
// and scrolls what lies beneath; once the user has clicked or tabbed into it, it steps the choice.
TEST_F(PanelsTest, WheelChangesTheDisplaysListsOnlyOnceTheyHaveTheFocus) {
    display& d = FormKVR->Displays[0];
    d.Baud = "9600";
    ASSERT_NO_FATAL_FAILURE(EditWithTwoPorts("0A", "/dev/ttyUSB0"));
    // A filter on the group box counts the wheel events that reach it, which shows whether a list
    // passed the wheel on.
    WheelCounter beneath;
    FormKVR->GroupBoxDisplay->installEventFilter(&beneath);
    const struct {
        const char* name;
        QComboBox* list;
        std::string display::*field;
        const char* chosen;
        const char* stepped;  // the next item, which one notch down selects
    } lists[] = {
        {"address", FormKVR->ComboBoxDisplayAddress, &display::Address, "0A", "0B"},
        {"port", FormKVR->ComboBoxSerialPort, &display::SerialPort, "/dev/ttyUSB0", "/dev/ttyUSB1"},
        {"baud", FormKVR->ComboBoxSerialBaud, &display::Baud, "9600", "19200"},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.list->isEnabled());
        ASSERT_EQ(c.list->currentText(), c.chosen);
        // The name field takes focus by mouse so that none of the lists has focus when the wheel
        // turns over it.
        FormKVR->EditDisplayName->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(FormKVR->EditDisplayName->hasFocus());
        const int before = beneath.count;
        // One notch down over the unfocused list must change nothing and reach the group box
        // exactly once.
        WheelOver(c.list, -1);
        EXPECT_TRUE(FormKVR->EditDisplayName->hasFocus());
        EXPECT_EQ(c.list->currentText().toStdString(), c.chosen);
        EXPECT_EQ(d.*c.field, c.chosen);
        EXPECT_EQ(beneath.count, before + 1);  // passed on to what lies beneath
    }
    // Ignored wheel events are not edits; Done then stores the values that were already chosen.
    EXPECT_FALSE(FormKVR->LocationModified);
    FormKVR->BitBtnEditDoneClick();
    EXPECT_EQ(d.Address, "0A");
    EXPECT_EQ(d.SerialPort, "/dev/ttyUSB0");
    EXPECT_EQ(d.Baud, "9600");

    FormKVR->ShowEditDisplayPanel();
    // Entries pair with lists by index: the address and baud lists take focus by a click on their
    // text field, the port list by Tab.
    const std::function<void(QComboBox*)> focusBy[] = {
        [](QComboBox* list) { QTest::mouseClick(list->lineEdit(), Qt::LeftButton); },
        [](QComboBox* list) { list->setFocus(Qt::TabFocusReason); },
        [](QComboBox* list) { QTest::mouseClick(list->lineEdit(), Qt::LeftButton); }};
    // A focused list steps from the item it shows.
    for (size_t i = 0; i < std::size(focusBy); ++i) {
        const auto& c = lists[i];
        SCOPED_TRACE(c.name);
        focusBy[i](c.list);
        ASSERT_TRUE(c.list->hasFocus());
        WheelOver(c.list, -1);
        EXPECT_EQ(c.list->currentText().toStdString(), c.stepped);
        EXPECT_EQ(d.*c.field, c.stepped);
    }
}

// A panel that closes with the focus inside leaves it with the main window: the next key the
// user types goes nowhere, and never replaces the location's name.
TEST_F(PanelsTest, ClosingAPanelLeavesNoFieldToTypeInto) {
    // The location name is preset so that a stray key, or a replaced selection, would show as a
    // changed name.
    FormKVR->EditLocation->setText("Depot");
    const struct {
        const char* name;
        // The lambda opens its panel and returns that panel's Done button.
        std::function<QWidget*()> open;  // answers the panel's own Done
    } panels[] = {
        {"edit",
         [this] {
             EditWithTwoPorts("0A", "/dev/ttyUSB0");
             return static_cast<QWidget*>(FormKVR->BitBtnEditDone);
         }},
        {"content",
         [] {
             // The content panel is opened by showing its group box directly, with DialogOpen set
             // as the other tests do.
             FormKVR->DialogOpen = true;
             FormKVR->GroupBoxContent->show();
             return static_cast<QWidget*>(FormKVR->ButtonDoneContent);
         }},
    };
    for (const auto& p : panels) {
        SCOPED_TRACE(p.name);
        QWidget* done = p.open();
        ASSERT_TRUE(done->isVisible());
        QTest::mouseClick(done, Qt::LeftButton);
        ASSERT_FALSE(done->isVisible());
        // Focus must not land on the location field, and nothing in it may be selected that the
        // next key would overwrite.
        EXPECT_FALSE(FormKVR->EditLocation->hasFocus());
        EXPECT_TRUE(FormKVR->EditLocation->selectedText().isEmpty());
        QWidget* focus = QApplication::focusWidget();
        // With no focus widget the key goes to the window; either way the location's name must
        // stay "Depot".
        QTest::keyClicks(focus ? focus : FormKVR, "x");
        EXPECT_EQ(FormKVR->EditLocation->text(), "Depot");
    }
}

// Toggling twice sets the status message on entry, and on leaving disables the edit panel. Both
// transitions must be logged.
TEST_F(PanelsTest, AdministratorModeTogglesWithLogEntries) {
    FormKVR->MenuAdminClick();
    EXPECT_TRUE(FormKVR->AdministratorMode);
    EXPECT_EQ(FormKVR->StatusBarMain->currentMessage(), "Administrator Mode.");
    FormKVR->MenuAdminClick();
    EXPECT_FALSE(FormKVR->AdministratorMode);
    EXPECT_FALSE(FormKVR->GroupBoxDisplay->isEnabled());
    bool enabled = false, disabled = false;
    for (const std::string& line : FormLog->Lines()) {
        // The log lines are scanned for each text, so lines before or after these entries do not
        // matter.
        enabled |= line.find("Administrator Mode Enabled.") != std::string::npos;
        disabled |= line.find("Administrator Mode Disabled.") != std::string::npos;
    }
    EXPECT_TRUE(enabled && disabled);
}

TEST_F(PanelsTest, AdministratorModeShowsTheLocationEditingControls) {
    const std::pair<const char*, QWidget*> controls[] = {
        {"LabelAvailableDisplays", FormKVR->LabelAvailableDisplays},
        {"PageControlAvailDisplays", FormKVR->PageControlAvailDisplays},
        {"LabelDisplayType", FormKVR->LabelDisplayType},
        {"LabelDisplaySize", FormKVR->LabelDisplaySize},
        {"ImageMaxDisplay", FormKVR->ImageMaxDisplay},
        {"BitBtnAddDisplays", FormKVR->BitBtnAddDisplays}};
    // The palette controls and File Save follow administrator mode both ways; File Open stays
    // enabled in either mode.
    for (bool on : {true, false}) {
        FormKVR->SetAdministratorMode(on);
        for (auto [name, control] : controls) EXPECT_EQ(control->isHidden(), !on) << name;
        EXPECT_EQ(FormKVR->FileSave->isEnabled(), on);
        EXPECT_TRUE(FormKVR->FileOpen->isEnabled());
    }
    // With no display type on the palette, the add button stays hidden even in administrator mode.
    EXPECT_TRUE(FormKVR->BitBtnAdd2Location->isHidden());

    // With a type on the palette, its add button comes back with administrator mode.
    FormKVR->SetAdministratorMode(true);
    // BitBtnAddDisplayClick runs in administrator mode, and after it the add button follows the
    // mode: hidden without it, shown again with it.
    FormDefine->BitBtnAddDisplayClick();
    FormKVR->SetAdministratorMode(false);
    EXPECT_TRUE(FormKVR->BitBtnAdd2Location->isHidden());
    FormKVR->SetAdministratorMode(true);
    EXPECT_FALSE(FormKVR->BitBtnAdd2Location->isHidden());
}

// Pictures of the resource window must be the drawn ones, not blank stand-ins.
bool Drawn(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) != 0) return true;
    return false;
}

TEST_F(PanelsTest, DoneButtonShowsThumbsUpOnlyWithAnAddress) {
    // The pictures must be drawn first, or two blank images would compare equal and the checks
    // below would prove nothing.
    ASSERT_TRUE(Drawn(FormComponents->ImageThumbsUp->Picture));
    ASSERT_TRUE(Drawn(FormComponents->ImageThumbsDown->Picture));
    const auto shown = [] {
        // The Done button's icon is rendered at 24 by 24 and converted to premultiplied ARGB32
        // before it is compared with the stored pictures.
        return FormKVR->BitBtnEditDone->icon().pixmap(24, 24).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
    };
    FormKVR->ShowEditDisplayPanel();
    EXPECT_EQ(shown(), FormComponents->ImageThumbsUp->Picture);
    // A one-character address removes the address, so the icon switches to thumbs down at once.
    FormKVR->ComboBoxDisplayAddress->setEditText("0");
    EXPECT_EQ(shown(), FormComponents->ImageThumbsDown->Picture);
    // Refilling the panel for a display without an address also shows thumbs down.
    FormKVR->Displays[0].HasAddress = false;
    FormKVR->ShowEditDisplayPanel();
    EXPECT_EQ(shown(), FormComponents->ImageThumbsDown->Picture);
}

TEST_F(PanelsTest, PopupPicturesFollowLockAndConnection) {
    // Each of the 11 popup pictures must render as drawn at 16 by 16.
    ASSERT_EQ(FormComponents->ImageListPopup.size(), 11u);
    for (const QIcon& picture : FormComponents->ImageListPopup)
        EXPECT_TRUE(Drawn(picture.pixmap(16, 16).toImage()));
    // The lambda finds which popup picture an action carries by comparing icon cache keys; it
    // returns -1 when the icon is none of them.
    const auto picture = [](QAction* item) {
        for (size_t i = 0; i < FormComponents->ImageListPopup.size(); ++i)
            if (item->icon().cacheKey() == FormComponents->ImageListPopup[i].cacheKey())
                return int(i);
        return -1;
    };
    EXPECT_EQ(picture(FormComponents->PopupDelete), 0);
    EXPECT_EQ(picture(FormComponents->PopupControl), 10);
    EXPECT_EQ(picture(FormComponents->PopupEmergency), 9);
    display& d = FormKVR->Displays[0];
    struct Case {
        bool locked, connected;
        int lock, connect;
    };
    // Opening the popup picks the lock and connect pictures from the display's state: 2 and 5 when
    // unlocked and disconnected, 3 and 6 when locked and connected.
    for (const Case c : {Case{false, false, 2, 5}, Case{true, true, 3, 6}}) {
        d.Locked = c.locked;
        d.Connected = c.connected;
        FormComponents->PopupMenuDisplayPopup();
        EXPECT_EQ(picture(FormComponents->PopupLock), c.lock);
        EXPECT_EQ(picture(FormComponents->PopupConnect), c.connect);
    }
    d.Connected = false;
}

// Commands, and clicks outside the panel, close an open content panel and clear DialogOpen. A
// click inside the panel, Show Query and Admin leave it open.
TEST_F(PanelsTest, CommandsCloseAnOpenPanelFirstExceptShowQueryAndAdmin) {
    FormKVR->show();
    FormKVR->SetAdministratorMode(true);
    // QAction::trigger does nothing on a disabled action, so Admin is enabled explicitly.
    FormKVR->MenuAdmin->setEnabled(true);
    QWidget* pane = FormKVR->ClientArea->findChild<QWidget*>("PaneLeft");
    ASSERT_NE(pane, nullptr);
    struct Case {
        const char* name;
        std::function<void()> run;
        bool closes;
    };
    const Case cases[] = {
        {"background click", [] { QTest::mouseClick(FormKVR->ImageBackground, Qt::LeftButton); },
         true},
        {"pane click", [pane] { QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(150, 440)); },
         true},
        {"click inside the panel",
         [] { QTest::mouseClick(FormKVR->GroupBoxContent, Qt::LeftButton, {}, QPoint(200, 185)); },
         false},
        {"icon press", [this] { FormKVR->DisplayMouseDown(icon, Qt::LeftButton, QPoint(2, 2)); },
         true},
        {"popup opening", [] { FormComponents->PopupMenuDisplayPopup(); }, true},
        {"palette add", [] { FormKVR->BitBtnAdd2LocationClick(); }, true},
        {"Save", [] { FormKVR->FileSave->trigger(); }, true},
        {"Settings", [] { FormKVR->FileSettingsClick(); }, true},
        {"Show Log", [] { FormKVR->ShowLog2->trigger(); }, true},
        {"About", [] { FormKVR->About1->trigger(); }, true},
        {"Show Query", [] { FormKVR->ShowQuery1->trigger(); }, false},
        {"Admin", [] { FormKVR->MenuAdmin->trigger(); }, false},
    };
    for (const Case& c : cases) {
        FormKVR->SelectedDisplay = 0;
        // Each case starts from the content panel open for display 0, and CloseDialogs resets the
        // window afterwards.
        FormKVR->DialogOpen = true;
        FormKVR->ShowContentPanel();
        ASSERT_TRUE(FormKVR->GroupBoxContent->isVisible()) << c.name;
        c.run();
        EXPECT_EQ(FormKVR->GroupBoxContent->isVisible(), !c.closes) << c.name;
        EXPECT_EQ(FormKVR->DialogOpen, !c.closes) << c.name;
        FormKVR->CloseDialogs();
    }
}

// Deleting slot 3, the only display above display 0, lowers HighestDisplay to 0, clears the
// selection and marks the location modified.
TEST_F(PanelsTest, DeleteFromPopupLowersTheHighestSlot) {
    FormKVR->AdministratorMode = true;
    TImage* other = new TImage(FormKVR);
    FormKVR->Displays[3].Icon = other;
    FormKVR->HighestDisplay = 3;
    FormKVR->SelectedDisplay = 3;
    FormComponents->PopupDeleteClick();
    EXPECT_EQ(FormKVR->HighestDisplay, 0);
    EXPECT_EQ(FormKVR->SelectedDisplay, -1);
    EXPECT_TRUE(FormKVR->LocationModified);
}

TEST_F(PanelsTest, ConnectedPortGoneFromTheListIsReportedUnlessItsDeviceIsThere) {
    display& d = FormKVR->Displays[0];
    d.Connected = true;
    // The folder has no file of this name yet, so the connected display's port is missing both
    // from the list and on disk.
    d.SerialPort = folder->Path() + "ttyUSB9";  // not present
    FormKVR->RefreshCommControls();
    // One refresh raises one confirmation, with an OK button and a question icon, naming the
    // missing port.
    ASSERT_EQ(prompter->MessageTexts().size(), 1u);
    EXPECT_EQ(prompter->MessageTexts()[0], "Serial port " + d.SerialPort + " no longer available.");
    // A confirmation, as the panel's other notices.
    EXPECT_EQ(prompter->prompts[0].caption, "Confirmation");
    EXPECT_EQ(prompter->prompts[0].icon, platform::MsgIcon::Question);
    EXPECT_EQ(prompter->prompts[0].buttons, platform::MbOk);
    // Done stands in the command buttons' row, inside the panel.
    for (QWidget* w : {static_cast<QWidget*>(FormKVR->BitBtnControl),
                       static_cast<QWidget*>(FormKVR->BitBtnDiagnostics)})
        EXPECT_EQ(FormKVR->BitBtnEditDone->y(), w->y());
    EXPECT_GT(FormKVR->BitBtnEditDone->x(), FormKVR->BitBtnDiagnostics->geometry().right());
    EXPECT_LE(FormKVR->BitBtnEditDone->geometry().right(), FormKVR->GroupBoxDisplay->width());

    // A device named by hand (a pseudo-terminal, say) is not in the list but still there.
    folder->WriteFile("ttyUSB9", "");
    FormKVR->RefreshCommControls();
    EXPECT_EQ(prompter->MessageTexts().size(), 1u);
    d.Connected = false;
}

// The address list stops at the settings' last address, but a location may hold displays
// beyond it: edits of such a display's name or link are changes of the location all the same.
TEST_F(PanelsTest, EditsOfADisplayWhoseAddressTheListDoesNotOfferAreChanges) {
    // With the last address set to 0F, address 1C is not an item, so the list shows it only as
    // text at index -1.
    FormSettings->ComboBoxLastAddress->setCurrentText("0F");
    ASSERT_NO_FATAL_FAILURE(EditWithTwoPorts("1C", "/dev/ttyUSB0"));
    ASSERT_EQ(FormKVR->ComboBoxDisplayAddress->currentIndex(), -1);
    ASSERT_EQ(FormKVR->ComboBoxDisplayAddress->currentText(), "1C");
    const display& d = FormKVR->Displays[0];

    // Opened and left unchanged: nothing to save.
    FormKVR->LocationModified = false;
    // Done on an unchanged panel must not count as a change, even though the address matches no
    // item.
    QTest::mouseClick(FormKVR->BitBtnEditDone, Qt::LeftButton);
    EXPECT_FALSE(FormKVR->LocationModified);

    // The name typed.
    FormKVR->DialogOpen = true;
    FormKVR->ShowEditDisplayPanel();
    FormKVR->EditDisplayName->setFocus();
    // Typed keys reach the name field the way a user's would; Done then stores the name and keeps
    // 1C.
    QTest::keyClicks(FormKVR->EditDisplayName, "Gate");
    QTest::mouseClick(FormKVR->BitBtnEditDone, Qt::LeftButton);
    EXPECT_EQ(d.Name, "Gate");
    EXPECT_EQ(d.Address, "1C");
    EXPECT_TRUE(FormKVR->LocationModified);

    // The other port chosen; the panel closed by a click on the window's background.
    FormKVR->LocationModified = false;
    FormKVR->DialogOpen = true;
    FormKVR->ShowEditDisplayPanel();
    FormKVR->ComboBoxSerialPort->setFocus();
    // Down in the port list steps from /dev/ttyUSB0 to /dev/ttyUSB1 and writes the new port into
    // the display at once.
    QTest::keyClick(FormKVR->ComboBoxSerialPort, Qt::Key_Down);
    ASSERT_EQ(d.SerialPort, "/dev/ttyUSB1");
    // A click on the window's background also closes the panel, and the port change still counts
    // as modifying the location.
    FormKVR->FormClick();
    EXPECT_FALSE(FormKVR->GroupBoxDisplay->isVisible());
    EXPECT_TRUE(FormKVR->LocationModified);
}
