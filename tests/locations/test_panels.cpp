#include <gtest/gtest.h>

#include "locations/panels.h"
#include "locations/unitcomponents.h"
#include "locations/unitkvrmain.h"
#include "shell/timage.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"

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
        PopupState s;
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
    int row = 0;
    for (const Case& c : cases) {
        PopupItems m = PopupEnabling(c.s);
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

    LinkPanelView v = ComputeLinkPanel(none, false, 1, ports);
    EXPECT_FALSE(v.radiosEnabled || v.serialConnectEnabled || v.ethernetConnectEnabled ||
                 v.portEnabled || v.ipEnabled || v.connectedPictureVisible ||
                 v.disconnectedPictureVisible || v.commandButtonsEnabled);
    EXPECT_FALSE(v.thumbsUp);

    v = ComputeLinkPanel(serial, false, 0, {"no ports"});
    EXPECT_EQ(v.status, "No serial ports available.");
    EXPECT_FALSE(v.portEnabled || v.baudEnabled || v.serialConnectEnabled);
    EXPECT_TRUE(v.serialConnectVisible && v.selectBaudItem1);

    v = ComputeLinkPanel(serial, false, 1, ports);
    EXPECT_TRUE(v.portEnabled && v.serialConnectEnabled && v.disconnectedPictureVisible);
    EXPECT_EQ(v.portText, "/dev/ttyUSB0");
    EXPECT_TRUE(v.status.empty());

    v = ComputeLinkPanel(serialOn, true, 0, {"no ports"});
    EXPECT_FALSE(v.serialConnectVisible);  // never offered for a connected display
    EXPECT_TRUE(v.disconnectVisible && v.bridgeVisible && v.firmwareEnabled);
    EXPECT_FALSE(v.radiosEnabled || v.addressEnabled || v.portEnabled);
    EXPECT_EQ(v.portGoneWarning, "Serial port /dev/ttyUSB0 no longer available.");

    v = ComputeLinkPanel(etherOnWarn, false, 1, ports);
    EXPECT_FALSE(v.ethernetConnectVisible || v.firmwareEnabled || v.ipEnabled || v.bridgeVisible);
    EXPECT_TRUE(v.commandButtonsEnabled && !v.serialKind);
    EXPECT_EQ(v.ipText, "127.0.0.1");
}

class PanelsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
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
    TImage* icon = nullptr;
};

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

TEST_F(PanelsTest, LinkEventsWithoutSelectionDoNothing) {
    FormKVR->ShowEditDisplayPanel();
    FormKVR->SelectedDisplay = -1;
    FormKVR->EditIPaddress->setText("10.0.0.9");
    FormKVR->ComboBoxSerialBaud->setEditText("19200");
    FormKVR->RadioButtonEthernetClick();
    EXPECT_EQ(FormKVR->Displays[0].Baud, "9600");
    EXPECT_TRUE(FormKVR->Displays[0].IsSerial);
}

TEST_F(PanelsTest, AdministratorModeTogglesWithLogEntries) {
    FormKVR->MenuAdminClick();
    EXPECT_TRUE(FormKVR->AdministratorMode);
    EXPECT_EQ(FormKVR->StatusBarMain->currentMessage(), "Administrator Mode.");
    FormKVR->MenuAdminClick();
    EXPECT_FALSE(FormKVR->AdministratorMode);
    EXPECT_FALSE(FormKVR->GroupBoxDisplay->isEnabled());
    bool enabled = false, disabled = false;
    for (const std::string& line : FormLog->Lines()) {
        enabled |= line.find("Administrator Mode Enabled.") != std::string::npos;
        disabled |= line.find("Administrator Mode Disabled.") != std::string::npos;
    }
    EXPECT_TRUE(enabled && disabled);
}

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
