// The display popup menu: its items enabled from the selected display's state and administrator
// mode, and its commands.
#include "locations/panels.h"
#include "locations/unitcomponents.h"
#include "locations/unitkvrmain.h"
#include "shell/unitsettings.h"

// Builds the display popup with fixed pictures from ImageListPopup. Pictures 3 and 6 (Unlock and
// Disconnect) are swapped in only when the menu is about to show.
void TFormComponents::CreatePopupMenu() {
    PopupMenuDisplay = new QMenu(this);
    PopupDelete = PopupMenuDisplay->addAction("Delete");
    PopupMenuDisplay->addSeparator();
    PopupEdit = PopupMenuDisplay->addAction("Edit");
    PopupLock = PopupMenuDisplay->addAction("Lock");
    PopupConnect = PopupMenuDisplay->addAction("Connect");
    PopupMenuDisplay->addSeparator();
    PopupControl = PopupMenuDisplay->addAction("Control");
    PopupDiagnostics = PopupMenuDisplay->addAction("Diagnostics");
    PopupContent = PopupMenuDisplay->addAction("Send Content");
    PopupUploadFirmware = PopupMenuDisplay->addAction("Upload Firmware");
    PopupEmergency = PopupMenuDisplay->addAction("Recovery");
    // Recovery starts hidden; PopupMenuDisplayPopup decides its visibility on every opening.
    PopupEmergency->setVisible(false);
    const std::pair<QAction*, int> pictures[] = {
        {PopupDelete, 0},  {PopupEdit, 1},           {PopupLock, 2},
        {PopupConnect, 5}, {PopupControl, 10},       {PopupDiagnostics, 4},
        {PopupContent, 8}, {PopupUploadFirmware, 7}, {PopupEmergency, 9}};
    for (auto [item, index] : pictures) item->setIcon(ImageListPopup[size_t(index)]);
    // The state is recomputed each time the menu opens, so the items always follow the current
    // selection and settings.
    connect(PopupMenuDisplay, &QMenu::aboutToShow, this, [this] { PopupMenuDisplayPopup(); });
    connect(PopupDelete, &QAction::triggered, this, [this] { PopupDeleteClick(); });
    connect(PopupEdit, &QAction::triggered, this, [this] { PopupEditClick(); });
    connect(PopupLock, &QAction::triggered, this, [this] { PopupLockClick(); });
    connect(PopupConnect, &QAction::triggered, this, [this] { PopupConnectClick(); });
    connect(PopupControl, &QAction::triggered, this, [this] { PopupControlClick(); });
    connect(PopupDiagnostics, &QAction::triggered, this, [this] { PopupDiagnosticsClick(); });
    connect(PopupContent, &QAction::triggered, this, [this] { PopupContentClick(); });
    connect(PopupUploadFirmware, &QAction::triggered, this, [this] { PopupUploadFirmwareClick(); });
    connect(PopupEmergency, &QAction::triggered, this, [this] { PopupEmergencyClick(); });
}

// Gathers the selected display's flags, administrator mode and two settings check boxes into a
// PopupState. It lets PopupEnabling decide the items, then applies the result: enabled flags, the
// Lock/Unlock and Connect/Disconnect captions with their pictures, and Recovery's visibility.
void TFormComponents::PopupMenuDisplayPopup() {
    // Any open panel is closed before the menu shows; every command below does the same before
    // acting.
    if (FormKVR->DialogOpen) FormKVR->CloseDialogs();
    const display* d = FormKVR->Selected();
    PopupState s;
    // With no selection the display fields stay as PopupState initialises them.
    if (d) {
        s.address = d->HasAddress;
        s.connected = d->Connected;
        s.locked = d->Locked;
        s.sizeWarning = d->SizeWarning;
    }
    s.admin = FormKVR->AdministratorMode;
    s.lockStopsConnect = FormSettings->CheckBoxLockConnection->isChecked();
    s.recoveryTicked = FormSettings->CheckBoxICE->isChecked();
    const PopupItems m = PopupEnabling(s);
    PopupDelete->setEnabled(m.deleteEnabled);
    PopupEdit->setEnabled(m.editEnabled);
    PopupLock->setEnabled(m.lockEnabled);
    PopupLock->setText(m.lockShowsUnlock ? "Unlock" : "Lock");
    PopupLock->setIcon(ImageListPopup[m.lockShowsUnlock ? 3 : 2]);
    PopupConnect->setEnabled(m.connectEnabled);
    PopupConnect->setText(m.connectShowsDisconnect ? "Disconnect" : "Connect");
    PopupConnect->setIcon(ImageListPopup[m.connectShowsDisconnect ? 6 : 5]);
    PopupControl->setEnabled(m.controlEnabled);
    PopupDiagnostics->setEnabled(m.diagnosticsEnabled);
    PopupContent->setEnabled(m.contentEnabled);
    PopupUploadFirmware->setEnabled(m.uploadEnabled);
    PopupEmergency->setVisible(m.recoveryVisible);
    PopupEmergency->setEnabled(m.recoveryEnabled);
}

void TFormComponents::PopupDeleteClick() {
    if (FormKVR->DialogOpen) FormKVR->CloseDialogs();
    const int slot = FormKVR->SelectedDisplay;
    if (slot < 0 || slot >= MaxDisplays) {
        FormKVR->LocationModified = true;
        return;
    }
    // A locked display is neither deleted nor recorded as a change.
    if (FormKVR->Displays[size_t(slot)].Locked) return;
    FormKVR->DeleteDisplay(slot);
    // HighestDisplay is found again by scanning down from its old value to the first slot that
    // still has an icon; slot 0 is never tested and is the fallback. With old value 5, slot 5
    // deleted and slot 3 in use, it becomes 3.
    int highest = 0;
    for (int i = FormKVR->HighestDisplay; i > 0; --i)
        if (FormKVR->Displays[size_t(i)].Icon) {
            highest = i;
            break;
        }
    FormKVR->HighestDisplay = highest;
    // The selection is cleared because the deleted slot no longer holds a display.
    FormKVR->SelectedDisplay = -1;
    FormKVR->LocationModified = true;
}

void TFormComponents::PopupLockClick() {
    if (FormKVR->DialogOpen) FormKVR->CloseDialogs();
    // ToggleDisplayLock works on the selection, so nothing happens when none exists.
    if (FormKVR->Selected()) FormKVR->ToggleDisplayLock();
}

void TFormComponents::PopupEditClick() {
    if (FormKVR->DialogOpen) FormKVR->CloseDialogs();
    if (!FormKVR->Selected()) return;
    // DialogOpen is set before the panel opens so that the next command or menu closes it through
    // CloseDialogs.
    FormKVR->DialogOpen = true;
    FormKVR->ShowEditDisplayPanel();
}

void TFormComponents::PopupConnectClick() {
    if (FormKVR->DialogOpen) FormKVR->CloseDialogs();
    const display* d = FormKVR->Selected();
    if (!d) return;
    // The action follows the current state: an unconnected display connects by serial or Ethernet
    // according to IsSerial, and a connected one disconnects.
    if (!d->Connected) {
        if (d->IsSerial)
            FormKVR->BitBtnConnectSerialClick();
        else
            FormKVR->BitBtnConnectEthernetClick();
    } else {
        FormKVR->BitBtnDisconnectClick();
    }
    // The icon is redrawn so it shows the new connection state.
    FormKVR->DrawDisplay(FormKVR->SelectedDisplay);
}

void TFormComponents::PopupControlClick() {
    if (FormKVR->DialogOpen) FormKVR->CloseDialogs();
    if (!FormKVR->Selected()) return;
    FormKVR->DialogOpen = true;
    FormKVR->ShowControlPanel();
}

void TFormComponents::PopupDiagnosticsClick() {
    if (FormKVR->DialogOpen) FormKVR->CloseDialogs();
    if (!FormKVR->Selected()) return;
    FormKVR->DialogOpen = true;
    FormKVR->ShowDiagnosticsPanel();
}

void TFormComponents::PopupContentClick() {
    if (FormKVR->DialogOpen) FormKVR->CloseDialogs();
    if (!FormKVR->Selected()) return;
    FormKVR->DialogOpen = true;
    FormKVR->ShowContentPanel();
}

void TFormComponents::PopupUploadFirmwareClick() {
    if (FormKVR->DialogOpen) FormKVR->CloseDialogs();
    // Upload Firmware and Recovery need no selection and leave DialogOpen unset.
    FormKVR->ShowFirmwarePanel();
}

void TFormComponents::PopupEmergencyClick() {
    if (FormKVR->DialogOpen) FormKVR->CloseDialogs();
    FormKVR->ShowRecoveryPanel();
}
