// Connecting and disconnecting the selected display: the link is opened or shared through the
// pool, the display identifies itself and reports its size.
#include "link/connectreplies.h"
#include "link/linkreport.h"
#include "link/unitcomms.h"
#include "link/unitethernetfail.h"
#include "link/unitquery.h"
#include "link/unitserialfail.h"
#include "locations/unitdisplayresize.h"
#include "locations/unitkvrmain.h"
#include "platform/prompter.h"
#include "platform/text.h"
#include "shell/unitsettings.h"

using linkreport::LogBoth;
using linkreport::Report;
using linkreport::Status;

namespace {

// Describes the display's own link for log lines: " on " and the serial port, or " at " with
// address and port.
std::string LinkText(const display& d) {
    return d.IsSerial ? " on " + d.SerialPort : " at " + d.IPAddress + " port " + d.IPPort;
}

}  // namespace

// Opens or shares the link, asks for identity, then asks for size; true only when both were
// answered. ConnectAnswered becomes true only once the size reply arrives.
bool TFormKVR::ConnectDisplay() {
    // Cleared first, so every early return leaves it false.
    ConnectAnswered = false;
    display* d = Selected();
    if (!d) return false;
    // The slot is kept so that the share released on failure is this display's.
    const int slot = SelectedDisplay;
    // A display that is connected already asks again over the share it holds: the pool counts
    // each display once per link, so no second share is taken.
    const std::string a = d->Address;

    bool opened;
    if (d->IsSerial) {
        opened = FormComms->OpenSerial(d->SerialPort, d->Baud);
    } else {
        // The comms form's labels show this display's address and port before the link is opened.
        FormComms->LabelIPaddress->setText(L1(d->IPAddress));
        FormComms->LabelEthernetPort->setText(L1(d->IPPort));
        opened = FormComms->OpenEthernet(d->IPAddress, d->IPPort);
    }
    if (!opened) {
        // In quick-validate mode the box is skipped, but the result is still false.
        if (!QuickValidateMode)
            platform::Prompt().MessageBox(
                d->IsSerial
                    ? "Serial port unavailable.\nCOM port possibly in use by another application."
                    : "Ethernet port unavailable or inaccessible.",
                "Kavera", platform::MsgIcon::Warning, platform::MbOk);
        return false;
    }

    std::string reply;
    const std::string identify = " [" + a + "!up00!?n]";
    if (!FormComms->SendCommand(true, nullptr, identify.c_str(), &reply)) {
        Report("Failed to connect to display " + a + LinkText(*d) + ".", "ERROR");
        // Whatever the failure, the display gives up its share: the flag and the share agree.
        FormComms->ReleaseDisplayLink(slot);
        d->Connected = false;
        return false;
    }
    const IdentifyResult id = DecodeIdentify(reply);
    // The serial number is logged even when it is empty because the reply was short.
    AddActivityRow(id.serialNumber, 3);
    // An unknown prefix keeps the board type the record already had.
    if (id.boardType >= 0) d->BoardType = id.boardType;
    d->SerialNumber = id.serialNumber;
    d->Connected = true;
    Report("Connected to display " + a + LinkText(*d) + ".", "INFORMATION");

    const std::string size = " [" + a + "!?z]";
    reply.clear();
    if (!FormComms->SendCommand(true, nullptr, size.c_str(), &reply)) {
        // The texts name the display's own link, not whatever the panel shows.
        std::string text;
        if (d->IsSerial) {
            text = "Attempt to communicate with display " + a + " on " + d->SerialPort + " @ " +
                   d->Baud + "bps failed.";
        } else {
            text = "Attempt to communicate with display " + a + " at " + d->IPAddress + " port " +
                   d->IPPort + " failed.";
        }
        // The share is given up before the modal help windows open.
        FormComms->ReleaseDisplayLink(slot);
        Status(text);
        if (d->IsSerial)
            platform::Prompt().ExecModal(FormSerialFail);
        else
            platform::Prompt().ExecModal(FormEthernetFail);
        LogBoth(text, "INFORMATION");
        return false;
    }
    // The size reply is shown on the query form and decoded back from that label's text.
    FormQuery->LabelConfigZ->setText(L1(reply));
    ConnectAnswered = true;

    // The double-height setting halves the line count (DecodeSize rounds up).
    const SizeResult r = DecodeSize(StdL1(FormQuery->LabelConfigZ->text()),
                                    FormSettings->CheckBoxDoubleHeight->isChecked());
    // The reported size is kept both on the main form and in the display record.
    ReportedWidth = r.width;
    ReportedHeight = r.height;
    ReportedLines = r.lines;
    d->ColourKind = r.colourKind;
    d->ReportedWidth = r.width;
    d->ReportedHeight = r.height;
    d->ReportedLines = r.lines;

    // The resize dialog opens only when the setting asks for it and the reported size differs from
    // the record. The firmware panel is then marked stale whatever the dialog did.
    if (FormSettings->CheckBoxDifferences->isChecked() &&
        (d->Width != ReportedWidth || d->Height != ReportedHeight)) {
        platform::Prompt().ExecModal(FormResizeDisplay);
        FirmwarePanelStale = true;
    }
    return d->Connected;
}

void TFormKVR::BitBtnConnectSerialClick() {
    QuickValidateMode = false;
    // QuickValidateMode is cleared so failures show their boxes. Nothing happens unless a display
    // is selected and CheckUniqueConnection passes.
    if (!Selected() || !FormComms->CheckUniqueConnection()) return;
    // Edit Done and the connect button are disabled while connecting, and enabled again
    // afterwards.
    BitBtnEditDone->setEnabled(false);
    BitBtnConnectSerial->setEnabled(false);
    ConnectDisplay();
    RefreshCommControls();
    BitBtnConnectSerial->setEnabled(true);
    BitBtnEditDone->setEnabled(true);
}

void TFormKVR::BitBtnConnectEthernetClick() {
    QuickValidateMode = false;
    if (!Selected() || !FormComms->CheckUniqueConnection()) return;
    BitBtnEditDone->setEnabled(false);
    BitBtnConnectEthernet->setEnabled(false);
    ConnectDisplay();
    BitBtnEditDone->setEnabled(true);
    RefreshCommControls();
}

// The link is closed before the flags are cleared. ThroughServer is reset along with Connected.
void TFormKVR::BitBtnDisconnectClick() {
    display* d = Selected();
    if (!d) return;
    if (d->IsSerial)
        FormComms->CloseSerial(d->SerialPort);
    else
        FormComms->CloseEthernet(-1);
    AddActivityRow("", 4);
    d->Connected = false;
    d->ThroughServer = false;
    RefreshCommControls();
}
