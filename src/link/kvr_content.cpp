// Text content and clear: the content panel's lines go into the display record, onto its icon
// and, as one message, to the display.
#include <QButtonGroup>

#include "link/commandframes.h"
#include "link/linkreport.h"
#include "link/unitcomms.h"
#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/unitsettings.h"

namespace {

frames::ContentSettings ContentSettingsNow() {
    frames::ContentSettings s;
    s.doubleHeight = FormSettings->CheckBoxDoubleHeight->isChecked();
    s.mode = StdL1(FormSettings->EditMode->text());
    s.twoDigitDl = FormSettings->CheckBox2Ddl->isChecked();
    return s;
}

// Sends a content message: true when it went out and the display did not refuse it. A display
// that did not answer keeps what it was sent; the transaction has reported that already.
bool Delivered(const std::string& address, const std::string& message) {
    std::string reply;
    const bool answered = FormComms->SendCommand(true, nullptr, message.c_str(), &reply);
    if (!FormComms->CommandWritten()) return false;
    if (!answered || frames::ContentAcknowledged(reply)) return true;
    linkreport::Report(frames::ContentRefused(address, reply), "ERROR");
    return false;
}

}  // namespace

void TFormKVR::BitBtnSendContentClick() {
    display* d = Selected();
    if (!d) return;
    const int slot = SelectedDisplay;  // the box of a failed exchange lets the user act
    std::array<frames::ContentLine, 4> lines;
    for (size_t i = 0; i < 4; ++i) {
        frames::ContentLine& l = lines[i];
        l.enabled = EditLine[i]->isEnabled();
        l.text = StdL1(EditLine[i]->text());
        l.scroll = CheckBoxLineScroll[i]->isChecked();
        l.justification = StdL1(ComboBoxLineJust[i]->currentText());
        l.colourIndex = RadioGroupLineColourItems[i]->checkedId();
    }
    const std::string message = frames::ContentMessage(d->Address, ContentSettingsNow(), lines);
    // The icon shows what the display was sent, silent or not, never what did not go out nor
    // what it refused.
    if (!Delivered(d->Address, message)) return;
    frames::StoreContent(*d, lines);
    DrawDisplay(slot);
}

void TFormKVR::BitBtnClearDisplayClick() {
    display* d = Selected();
    if (!d) return;
    const int slot = SelectedDisplay;
    std::array<bool, 4> enabled;
    for (size_t i = 0; i < 4; ++i) enabled[i] = EditLine[i]->isEnabled();
    const std::string message = frames::ClearMessage(d->Address, ContentSettingsNow(), enabled);
    if (!Delivered(d->Address, message)) return;
    frames::StoreClear(*d, enabled);
    DrawDisplay(slot);
}
