// The main window's in-window panels (edit, content, diagnostics, control, firmware, recovery),
// the link controls of the edit panel and administrator mode.
#include <unistd.h>

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPixmap>
#include <QSignalBlocker>
#include <functional>

#include "link/portscan.h"
#include "link/unitcomms.h"
#include "locations/panels.h"
#include "locations/unitcomponents.h"
#include "locations/unitdefine.h"
#include "locations/unitfile.h"
#include "locations/unitkvrmain.h"
#include "platform/prompter.h"
#include "platform/text.h"
#include "shell/inputrules.h"
#include "shell/timage.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"

namespace {

// Keeps a drop-down list from being typed into: a key that would edit its text is swallowed and
// changes nothing, so the choice shown stays the display's. Tab and Shift+Tab still move the
// focus, and the list's own navigation still selects.
class NoTypingKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the event. The same filter sits on both the combo and its line edit,
    // so a key press that reaches either one is judged here. Key releases and every other event
    // pass on unchanged.
    bool eventFilter(QObject*, QEvent* event) override {
        // Composed or input-method text would edit the list as typing does.
        if (event->type() == QEvent::InputMethod) return true;
        if (event->type() != QEvent::KeyPress) return false;
        return !PassesThrough(*static_cast<QKeyEvent*>(event));
    }

private:
    // Returns true only for keys that may reach the list. For example, a plain Down arrow passes,
    // Ctrl+Down is swallowed, and a letter or Backspace falls to the default case and is
    // swallowed.
    static bool PassesThrough(const QKeyEvent& key) {
        switch (key.key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_F4:
                // With Ctrl, the arrows would run the text's completion instead.
                return !(key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
            default:
                return false;
        }
    }
};

// Runs a function on a double-click of the watched widget.
class DoubleClickFilter : public QObject {
public:
    // The filter is parented to the given object, so it lives as long as that object and holds fn_
    // for all that time.
    DoubleClickFilter(QObject* parent, std::function<void()> fn)
        : QObject(parent), fn_(std::move(fn)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning false lets the watched widget still receive the double-click after fn_ has
        // run.
        if (event->type() == QEvent::MouseButtonDblClick) fn_();
        return false;
    }

private:
    std::function<void()> fn_;
};

// The combo is editable so the program can show its own text in it. NoInsert keeps that text from
// being added to the items. One filter instance serves both the combo and its line edit. It is
// owned by filterOwner rather than by the combo.
QComboBox* TypeProofCombo(QWidget* parent, QObject* filterOwner) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Read-only also keeps out text pasted or dropped with the mouse; the program still sets it.
    combo->lineEdit()->setReadOnly(true);
    auto* filter = new NoTypingKeyFilter(filterOwner);
    combo->installEventFilter(filter);
    combo->lineEdit()->installEventFilter(filter);
    return combo;
}

// Converts the text with L1 so callers can pass a std::string to inputrules::ShowInList.
void ShowInList(QComboBox* combo, const std::string& text) {
    inputrules::ShowInList(combo, L1(text));
}

// The fields of a display that a saved location keeps and the edit panel writes, in one text.
std::string KeptByTheFile(const display& d) {
    // A '\0' after each field keeps the field boundaries in the text. For example, Name "ab" with
    // Address "c" gives "ab\0c\0…", while Name "a" with Address "bc" gives "a\0bc\0…", so the two
    // differ. The final 'S' or 'E' records the link kind. Notes, HasAddress and the bridge flag
    // are not part of it.
    std::string kept;
    for (const std::string* field :
         {&d.Name, &d.Address, &d.SerialPort, &d.Baud, &d.IPAddress, &d.IPPort}) {
        kept += *field;
        kept += '\0';
    }
    kept += d.IsSerial ? 'S' : 'E';
    return kept;
}

// Places a button at a fixed position with a default size of 75 by 25.
QPushButton* Button(const char* caption, QWidget* parent, int x, int y, int w = 75, int h = 25) {
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(x, y, w, h);
    return b;
}

// Plain-text format keeps a caption from being read as rich text. Every label is 17 high.
QLabel* Label(const char* caption, QWidget* parent, int x, int y, int w = 90) {
    auto* l = new QLabel(caption, parent);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(x, y, w, 17);
    return l;
}

}  // namespace

// Any index outside [0, MaxDisplays), such as a negative one, gives null. For that reason every
// handler below checks the result before using it.
display* TFormKVR::Selected() {
    if (SelectedDisplay < 0 || SelectedDisplay >= MaxDisplays) return nullptr;
    return &Displays[size_t(SelectedDisplay)];
}

// Builds every in-window panel as a hidden child of ClientArea, starts the port poll and wires the
// edit panel's signals. The Show and Refresh methods use these widgets without checking them, so
// this must run first.
void TFormKVR::CreatePanels() {
    LabelLocation->installEventFilter(
        new DoubleClickFilter(this, [this] { LabelLocationDblClick(); }));

    // Edit panel.
    GroupBoxDisplay = new QGroupBox(" Display ", ClientArea);
    // Wide enough for the four command buttons and Done in one row.
    GroupBoxDisplay->setGeometry(20, 72, 370, 330);
    LabelDisplayName = Label("Name:", GroupBoxDisplay, 10, 22);
    EditDisplayName = new QLineEdit(GroupBoxDisplay);
    EditDisplayName->setValidator(new LocationTextValidator(true, EditDisplayName));
    EditDisplayName->setGeometry(110, 20, 170, 21);
    // Wide enough for "Display must have an address:".
    LabelDisplayAddress = Label("Address:", GroupBoxDisplay, 10, 50, 190);
    // Filled here with every address. FillAddressList later rebuilds the list so that it ends at a
    // given address.
    ComboBoxDisplayAddress = TypeProofCombo(GroupBoxDisplay, this);
    ComboBoxDisplayAddress->setGeometry(205, 48, 75, 21);
    for (const std::string& a : DisplayAddresses()) ComboBoxDisplayAddress->addItem(L1(a));
    RadioButtonSerial = new QRadioButton("Serial", GroupBoxDisplay);
    RadioButtonSerial->setGeometry(10, 80, 80, 20);
    ImageSerial = new TImage(GroupBoxDisplay);
    ImageSerial->setGeometry(90, 78, 24, 24);
    RadioButtonEthernet = new QRadioButton("Ethernet", GroupBoxDisplay);
    RadioButtonEthernet->setGeometry(140, 80, 80, 20);
    ImageEthernet = new TImage(GroupBoxDisplay);
    ImageEthernet->setGeometry(220, 78, 24, 24);
    // The group makes Serial and Ethernet exclusive. Both stay disabled until RefreshCommControls
    // enables them through radiosEnabled.
    auto* kinds = new QButtonGroup(GroupBoxDisplay);
    kinds->addButton(RadioButtonSerial);
    kinds->addButton(RadioButtonEthernet);
    RadioButtonSerial->setEnabled(false);
    RadioButtonEthernet->setEnabled(false);
    // The serial controls share their rows (y 110 and 138) with the IP controls below.
    // RefreshCommControls shows only one set, chosen by the link kind.
    LabelSerialPort = Label("Port:", GroupBoxDisplay, 10, 112);
    ComboBoxSerialPort = TypeProofCombo(GroupBoxDisplay, this);
    ComboBoxSerialPort->setGeometry(110, 110, 170, 21);
    // A placeholder until the port timer first finds a change and refills the list.
    ComboBoxSerialPort->addItem("no ports");
    ComboBoxSerialPort->setEnabled(false);
    LabelSerialBaud = Label("Baud:", GroupBoxDisplay, 10, 140);
    // This is a plain editable combo rather than TypeProofCombo, so a baud rate can be typed in.
    // The validator checks what is typed.
    ComboBoxSerialBaud = new QComboBox(GroupBoxDisplay);
    ComboBoxSerialBaud->setEditable(true);
    ComboBoxSerialBaud->setGeometry(110, 138, 90, 21);
    ComboBoxSerialBaud->addItems({"9600", "19200"});
    ComboBoxSerialBaud->setValidator(new LocationTextValidator(false, ComboBoxSerialBaud));
    // Index 1 is "19200".
    ComboBoxSerialBaud->setCurrentIndex(1);
    LabelAddress = Label("IP address:", GroupBoxDisplay, 10, 112);
    EditIPaddress = new QLineEdit("192.168.122.37", GroupBoxDisplay);
    EditIPaddress->setValidator(new LocationTextValidator(false, EditIPaddress));
    EditIPaddress->setGeometry(110, 110, 170, 21);
    LabelEthernetPort = Label("TCP port:", GroupBoxDisplay, 10, 140);
    EditEthernetPort = new QLineEdit("2001", GroupBoxDisplay);
    EditEthernetPort->setValidator(new LocationTextValidator(false, EditEthernetPort));
    EditEthernetPort->setGeometry(110, 138, 90, 21);
    // Both Connect buttons and Disconnect sit at the same spot. RefreshCommControls decides which
    // of them is visible.
    BitBtnConnectSerial = Button("Connect", GroupBoxDisplay, 205, 166);
    BitBtnConnectSerial->hide();
    BitBtnConnectEthernet = Button("Connect", GroupBoxDisplay, 205, 166);
    BitBtnDisconnect = Button("Disconnect", GroupBoxDisplay, 205, 166);
    BitBtnDisconnect->hide();
    ImageConnect = new TImage(GroupBoxDisplay);
    ImageConnect->setGeometry(170, 166, 24, 24);
    ImageDisconnect = new TImage(GroupBoxDisplay);
    ImageDisconnect->setGeometry(170, 166, 24, 24);
    CheckBoxBridgeServer = new QCheckBox("Bridge server", GroupBoxDisplay);
    CheckBoxBridgeServer->setGeometry(10, 170, 120, 20);
    ImageBridgeServer = new TImage(GroupBoxDisplay);
    ImageBridgeServer->setGeometry(130, 168, 24, 24);
    CheckBoxShowNotes = new QCheckBox("Notes", GroupBoxDisplay);
    CheckBoxShowNotes->setGeometry(10, 196, 120, 20);
    // Starts at y 220, above the command buttons at 226. Showing the notes makes
    // RefreshCommControls move the button row down below them.
    MemoNotes = new QPlainTextEdit(GroupBoxDisplay);
    MemoNotes->setGeometry(10, 220, 270, 60);
    MemoNotes->hide();
    BitBtnControl = Button("Control", GroupBoxDisplay, 10, 226, 60);
    SetHint(BitBtnControl, "Display Control|Click to set time and date, run LED tests etc.");
    BitBtnFirmWare = Button("Firmware", GroupBoxDisplay, 75, 226, 60);
    BitBtnContent = Button("Content", GroupBoxDisplay, 140, 226, 60);
    BitBtnDiagnostics = Button("Diagnostics", GroupBoxDisplay, 205, 226, 75);
    BitBtnEditDone = Button("Done", GroupBoxDisplay, 285, 226, 75, 30);
    GroupBoxDisplay->hide();

    // Content panel: four lines with justification, colour and scrolling.
    GroupBoxContent = new QGroupBox(" Content ", ClientArea);
    GroupBoxContent->setGeometry(20, 72, 520, 200);
    for (int i = 0; i < 4; ++i) {
        const int y = 22 + i * 38;
        LabelLine[size_t(i)] =
            Label(("Line " + std::to_string(i + 1) + ":").c_str(), GroupBoxContent, 10, y + 4, 45);
        ComboBoxLineJust[size_t(i)] = new QComboBox(GroupBoxContent);
        ComboBoxLineJust[size_t(i)]->setGeometry(55, y, 45, 21);
        // The letter itself goes into the content frame.
        ComboBoxLineJust[size_t(i)]->addItems({"L", "C", "R"});
        EditLine[size_t(i)] = new QLineEdit(GroupBoxContent);
        EditLine[size_t(i)]->setGeometry(105, y, 195, 21);
        EditLine[size_t(i)]->setText(
            QStringList{"Line one", "Line two", "Line three", "Line four"}[i]);
        auto* colour = new QGroupBox(GroupBoxContent);
        colour->setGeometry(305, y - 6, 196, 32);
        auto* group = new QButtonGroup(colour);
        int x = 4;
        for (const char* name : {"Red", "Green", "Amber"}) {
            auto* r = new QRadioButton(name, colour);
            r->setGeometry(x, 8, 64, 18);
            // The id is the count of buttons before this one, so Red is 0, Green 1 and Amber 2.
            // These are the indices that ShowContentPanel maps ColourRed, ColourGreen and
            // ColourYellow to.
            group->addButton(r, group->buttons().size());
            x += 64;
        }
        // Red is checked until ShowContentPanel loads a display's colours.
        group->button(0)->setChecked(true);
        RadioGroupLineColour[size_t(i)] = colour;
        RadioGroupLineColourItems[size_t(i)] = group;
        CheckBoxLineScroll[size_t(i)] = new QCheckBox("Scroll", GroupBoxContent);
        // The box reaches x 570, past the group's first width of 520. The resize below makes room
        // for it.
        CheckBoxLineScroll[size_t(i)]->setGeometry(506, y, 64, 20);
    }
    GroupBoxContent->resize(580, 205);
    BitBtnSendContent = Button("Send Content", GroupBoxContent, 10, 172, 100);
    BitBtnClearDisplay = Button("Clear Display", GroupBoxContent, 115, 172, 100);
    ButtonDoneContent = Button("Done", GroupBoxContent, 495, 172);
    GroupBoxContent->hide();

    // The loop below calls each panel without a check, so all six must exist once these calls
    // return.
    CreateDiagnosticsPanel();
    CreateControlPanel();

    CreateUploadPanels();

    // Panels lie over the canvas: paint their own background so icons do not show through.
    for (QGroupBox* panel : {GroupBoxDisplay, GroupBoxContent, GroupBoxSimpleDiagnostics,
                             GroupBoxControl, GroupBoxFirmware, GroupBoxICE})
        panel->setAutoFillBackground(true);

    // Polls for serial ports once a second for as long as the window exists.
    TimerFindSerialPorts = new QTimer(this);
    TimerFindSerialPorts->setInterval(1000);
    connect(TimerFindSerialPorts, &QTimer::timeout, this, [this] { TimerFindSerialPortsTimer(); });
    TimerFindSerialPorts->start();

    // Edit panel events; the link controls write back only while the panel is not being filled.
    connect(BitBtnEditDone, &QPushButton::clicked, this, [this] { BitBtnEditDoneClick(); });
    connect(BitBtnDiagnostics, &QPushButton::clicked, this, [this] { BitBtnDiagnosticsClick(); });
    connect(BitBtnContent, &QPushButton::clicked, this, [this] { BitBtnContentClick(); });
    connect(BitBtnFirmWare, &QPushButton::clicked, this, [this] { BitBtnFirmWareClick(); });
    connect(BitBtnControl, &QPushButton::clicked, this, [this] { BitBtnControlClick(); });
    connect(BitBtnSendContent, &QPushButton::clicked, this, [this] { BitBtnSendContentClick(); });
    connect(BitBtnClearDisplay, &QPushButton::clicked, this, [this] { BitBtnClearDisplayClick(); });
    connect(BitBtnConnectSerial, &QPushButton::clicked, this,
            [this] { BitBtnConnectSerialClick(); });
    connect(BitBtnConnectEthernet, &QPushButton::clicked, this,
            [this] { BitBtnConnectEthernetClick(); });
    connect(BitBtnDisconnect, &QPushButton::clicked, this, [this] { BitBtnDisconnectClick(); });
    connect(CheckBoxBridgeServer, &QCheckBox::clicked, this,
            [this] { CheckBoxBridgeServerClick(); });
    connect(CheckBoxShowNotes, &QCheckBox::toggled, this, [this] { CheckBoxShowNotesClick(); });
    // editTextChanged also fires when the program changes the text, which is why the fills below
    // block this combo's signals.
    connect(ComboBoxDisplayAddress, &QComboBox::editTextChanged, this,
            [this] { ComboBoxDisplayAddressChange(); });
    connect(RadioButtonSerial, &QRadioButton::clicked, this, [this] { RadioButtonSerialClick(); });
    connect(RadioButtonEthernet, &QRadioButton::clicked, this,
            [this] { RadioButtonEthernetClick(); });
    // A click on a link picture acts as a click on its radio button, with the same guards.
    connect(ImageSerial, &TImage::Clicked, this, [this] { RadioButtonSerialClick(); });
    connect(ImageEthernet, &TImage::Clicked, this, [this] { RadioButtonEthernetClick(); });
    connect(ComboBoxSerialPort, &QComboBox::editTextChanged, this,
            [this] { ComboBoxSerialPortChange(); });
    connect(ComboBoxSerialBaud, &QComboBox::editTextChanged, this,
            [this] { ComboBoxSerialBaudChange(); });
    connect(EditIPaddress, &QLineEdit::textChanged, this, [this] { EditIPaddressChange(); });
    connect(EditEthernetPort, &QLineEdit::textChanged, this, [this] { EditEthernetPortChange(); });
    connect(EditDisplayName, &QLineEdit::textChanged, this, [this] { EditDisplayNameChange(); });
    // Hides the content panel without storing the line edits into the display.
    connect(ButtonDoneContent, &QPushButton::clicked, this, [this] {
        GroupBoxContent->hide();
        DialogOpen = false;
    });
}

// Hides every open panel and leaves DialogOpen true only while a running upload keeps the firmware
// panel open.
void TFormKVR::CloseDialogs() {
    if (GroupBoxICE && GroupBoxICE->isVisible()) GroupBoxICE->hide();
    if (GroupBoxDisplay && GroupBoxDisplay->isVisible()) {
        // Done stores the edit panel into the display before the panel goes away. It also hides
        // the panel and clears DialogOpen itself.
        BitBtnEditDoneClick();
        GroupBoxDisplay->hide();
    }
    // The firmware panel shows a running upload and cannot be opened again until it ends.
    const bool keepFirmware = UploadBusy() && GroupBoxFirmware && GroupBoxFirmware->isVisible();
    // The null entry stands for a kept firmware panel, and the panel check skips it.
    for (QWidget* panel :
         {static_cast<QWidget*>(GroupBoxControl), static_cast<QWidget*>(GroupBoxContent),
          keepFirmware ? nullptr : static_cast<QWidget*>(GroupBoxFirmware),
          static_cast<QWidget*>(GroupBoxSimpleDiagnostics)})
        if (panel && panel->isVisible()) panel->hide();
    DialogOpen = keepFirmware;
}

// Does nothing without a selected display, its icon or the location bevel. Otherwise PlacePanel
// works out the position from the icon's and the bevel's geometry and the panel's size.
void TFormKVR::PlacePanelAtIcon(QWidget* panel) {
    display* d = Selected();
    if (!d || !d->Icon || !BevelLocation) return;
    panel->move(PlacePanel(d->Icon->geometry(), BevelLocation->geometry(), panel->size()));
}

void TFormKVR::ShowDonePicture(bool thumbsUp) {
    if (!FormComponents) return;
    const TImage* picture =
        thumbsUp ? FormComponents->ImageThumbsUp : FormComponents->ImageThumbsDown;
    // The button's icon takes the picture at the picture's own size. The choice is also recorded
    // as a dynamic property on the button.
    BitBtnEditDone->setIcon(QPixmap::fromImage(picture->Picture));
    BitBtnEditDone->setIconSize(picture->Picture.size());
    BitBtnEditDone->setProperty("thumbsUp", thumbsUp);
}

// Addresses are added in DisplayAddresses order and the loop stops after `last`. For example, with
// "01", "02" and "03" and last "02", the list is "01", "02". If last is not in the list, every
// address is added.
void TFormKVR::FillAddressList(const std::string& last) {
    // A refill is no edit of the selected display's address.
    const QSignalBlocker blocker(ComboBoxDisplayAddress);
    ComboBoxDisplayAddress->clear();
    for (const std::string& a : DisplayAddresses()) {
        ComboBoxDisplayAddress->addItem(L1(a));
        if (a == last) break;
    }
}

// Fills the edit panel from the selected display and shows it.
void TFormKVR::ShowEditDisplayPanel() {
    display* d = Selected();
    if (!d) return;
    GroupBoxDisplay->raise();
    // The snapshot is taken before any control changes, so Done can tell whether the user changed
    // a kept field.
    editPanelKept_ = KeptByTheFile(*d);
    // Holds off every change handler while the controls are filled. RefreshCommControls restores
    // this value rather than clearing it.
    LinkControlsUpdating = true;
    ComboBoxDisplayAddress->blockSignals(true);
    // Starts the list at its first item before the display's own address is shown in it.
    ComboBoxDisplayAddress->setCurrentIndex(0);
    EditDisplayName->blockSignals(true);
    EditDisplayName->setText(L1(d->Name));
    EditDisplayName->blockSignals(false);
    if (d->HasAddress) {
        LabelDisplayAddress->setText("Address:");
        ShowInList(ComboBoxDisplayAddress, d->Address);
    } else {
        LabelDisplayAddress->setText("Display must have an address:");
        // "-" is shorter than two characters, which the address-change handler would treat as no
        // address.
        ShowInList(ComboBoxDisplayAddress, "-");
    }
    ShowDonePicture(d->HasAddress);
    ComboBoxDisplayAddress->blockSignals(false);
    RefreshCommControls();
    LinkControlsUpdating = false;
    GroupBoxDisplay->show();
}

// Hides the content panel, places it at the icon, loads the display's four lines and shows it.
void TFormKVR::ShowContentPanel() {
    display* d = Selected();
    if (!d) return;
    GroupBoxContent->raise();
    GroupBoxContent->hide();
    PlacePanelAtIcon(GroupBoxContent);
    int n = d->Lines;
    if (FormSettings->CheckBoxDoubleHeight->isChecked()) n /= 2;
    for (int i = 0; i < 4; ++i) {
        const bool on = i == 0 || n > i;
        LabelLine[size_t(i)]->setEnabled(on);
        ComboBoxLineJust[size_t(i)]->setEnabled(on);
        EditLine[size_t(i)]->setEnabled(on);
        RadioGroupLineColour[size_t(i)]->setEnabled(on);
        CheckBoxLineScroll[size_t(i)]->setEnabled(on);
        // The text of every row is loaded, including rows that are disabled.
        EditLine[size_t(i)]->setText(L1(d->ContentLines[size_t(i)]));
        const int item = d->LineColour[size_t(i)] == ColourRed      ? 0
                         : d->LineColour[size_t(i)] == ColourGreen  ? 1
                         : d->LineColour[size_t(i)] == ColourYellow ? 2
                                                                    : -1;
        // A colour other than the three listed leaves whichever button was checked before.
        if (item >= 0) RadioGroupLineColourItems[size_t(i)]->button(item)->setChecked(true);
        // A ScrollPos of -1 means no scrolling, and any other value checks Scroll.
        CheckBoxLineScroll[size_t(i)]->setChecked(d->ScrollPos[size_t(i)] != -1);
    }
    {
        // Showing the address here must not run the address change, which would copy the edit
        // panel's link controls (perhaps another display's) into this display.
        const QSignalBlocker block(ComboBoxDisplayAddress);
        ShowInList(ComboBoxDisplayAddress, d->Address);
    }
    GroupBoxContent->show();
}

void TFormKVR::ShowDiagnosticsPanel() {
    if (!Selected()) return;
    GroupBoxQuery->hide();
    GroupBoxSimpleDiagnostics->hide();
    // Sets the panel's height to end 20 pixels below the status label. For example, a label at y
    // 100 with height 17 has bottom() 116, giving a height of 137.
    GroupBoxSimpleDiagnostics->resize(GroupBoxSimpleDiagnostics->width(),
                                      LabelStatus->geometry().bottom() + 1 + 20);
    LabelStatus->clear();
    // Done stays disabled while the query below runs. It is enabled again once the query returns.
    ButtonDignosticsDone->setEnabled(false);
    PlacePanelAtIcon(GroupBoxSimpleDiagnostics);
    GroupBoxSimpleDiagnostics->raise();
    GroupBoxSimpleDiagnostics->show();
    BitBtnQueryDisplayClick();
    ButtonDignosticsDone->setEnabled(true);
}

void TFormKVR::ShowControlPanel() {
    if (!Selected()) return;
    GroupBoxControl->hide();
    PlacePanelAtIcon(GroupBoxControl);
    GroupBoxControl->raise();
    GroupBoxControl->show();
}

void TFormKVR::ShowRecoveryPanel() {
    display* d = Selected();
    if (!d) return;
    // Unlike the diagnostics and content panels, this one sets DialogOpen itself.
    DialogOpen = true;
    GroupBoxICE->hide();
    PlacePanelAtIcon(GroupBoxICE);
    EditSerialNumber->setText(L1(d->SerialNumber));
    GroupBoxICE->raise();
    GroupBoxICE->show();
}

// Copies the link controls into the display by the chosen link kind.
static void StoreLinkFields(TFormKVR* w, display& d) {
    if (w->RadioButtonSerial->isChecked()) {
        d.IPAddress.clear();
        d.IPPort.clear();
        d.SerialPort = StdL1(w->ComboBoxSerialPort->currentText());
        d.Baud = StdL1(w->ComboBoxSerialBaud->currentText());
        d.IsSerial = true;
    } else {
        d.IPAddress = StdL1(w->EditIPaddress->text());
        d.IPPort = StdL1(w->EditEthernetPort->text());
        d.SerialPort.clear();
        d.Baud.clear();
        d.IsSerial = false;
    }
}

// Applies the shown address to the selected display and then refreshes the link controls.
void TFormKVR::ComboBoxDisplayAddressChange() {
    display* d = Selected();
    if (!d) return;
    const std::string text = StdL1(ComboBoxDisplayAddress->currentText());
    // Two or more characters count as an address. Shorter text, such as "-" or an empty string,
    // takes the other branch. That branch does not set LocationModified.
    if (text.size() >= 2) {
        d->Address = text;
        d->HasAddress = true;
        StoreLinkFields(this, *d);
        LocationModified = true;
        LabelDisplayAddress->setText("Address:");
        // Uploading and validating become available once some display has an address.
        for (QAction* a : {SequentialUpload1, Validate1})
            if (a) a->setEnabled(true);
    } else {
        d->Address.clear();
        d->HasAddress = false;
        // Every link field gets the same text when the display has no address.
        d->IPAddress = d->IPPort = d->SerialPort = d->Baud = "Not defined.";
        LabelDisplayAddress->setText("Display must have an address:");
    }
    RefreshCommControls();
    WarnOfDuplicateLink();
}

// CheckUniqueConnection runs only when both forms exist.
void TFormKVR::WarnOfDuplicateLink() {
    // Warns at once when another display already uses this link and address, unless the user
    // asked to be told only when connecting.
    if (FormComms && FormSettings && !FormSettings->CheckBoxValConOnly->isChecked())
        FormComms->CheckUniqueConnection();
}

// Copies the edit panel into the selected display, closes the panel and redraws the display. With
// no selection it returns before hiding anything or clearing DialogOpen.
void TFormKVR::BitBtnEditDoneClick() {
    display* d = Selected();
    if (!d) return;
    d->Name = StdL1(EditDisplayName->text());
    d->Address = StdL1(ComboBoxDisplayAddress->currentText());
    StoreLinkFields(this, *d);
    // An address counts as set only when the shown text is the text of the current list item. This
    // also marks the location as changed, even if the address is the same as before.
    if (ComboBoxDisplayAddress->currentIndex() >= 0 &&
        ComboBoxDisplayAddress->itemText(ComboBoxDisplayAddress->currentIndex()) ==
            ComboBoxDisplayAddress->currentText()) {
        LocationModified = true;
        d->HasAddress = true;
    }
    // An edit of the name or the link is a change of the location also when the list does not
    // offer the display's address (it stops at the settings' last address), so that closing
    // asks to save it.
    if (d->HasAddress && KeptByTheFile(*d) != editPanelKept_) LocationModified = true;
    GroupBoxDisplay->hide();
    update();
    // Redraws the selected display so the location shows the stored name and address.
    DrawDisplay(SelectedDisplay);
    DialogOpen = false;
}

void TFormKVR::BitBtnDiagnosticsClick() {
    // Done hides the edit panel first, so CloseDialogs finds it hidden and does not store it a
    // second time.
    BitBtnEditDoneClick();
    CloseDialogs();
    DialogOpen = true;
    ShowDiagnosticsPanel();
}

void TFormKVR::BitBtnContentClick() {
    BitBtnEditDoneClick();
    CloseDialogs();
    DialogOpen = true;
    ShowContentPanel();
}

void TFormKVR::BitBtnFirmWareClick() {
    // Unlike the diagnostics and content buttons, this one does not call CloseDialogs.
    BitBtnEditDoneClick();
    ShowFirmwarePanel();
}

void TFormKVR::CheckBoxBridgeServerClick() {
    // Needs no LinkControlsUpdating guard, because clicked comes only from the user.
    if (display* d = Selected()) d->ThroughServer = CheckBoxBridgeServer->isChecked();
}

void TFormKVR::CheckBoxShowNotesClick() {
    // setChecked in RefreshCommControls emits toggled and so runs this handler. The guard makes
    // those calls return here.
    if (LinkControlsUpdating) return;
    display* d = Selected();
    if (!d) return;
    // Keeps the setChecked inside the refresh below from re-entering this handler.
    LinkControlsUpdating = true;
    d->NotesShown = CheckBoxShowNotes->isChecked();
    RefreshCommControls();
    LinkControlsUpdating = false;
}

void TFormKVR::ShowAdministratorControls(bool on) {
    for (QAction* a : {FileNew, FileSave, FileSettings})
        if (a) a->setEnabled(on);
    // Opening a file stays available in both modes.
    if (FileOpen) FileOpen->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{
             LabelAvailableDisplays, PageControlAvailDisplays, LabelDisplayType, LabelDisplaySize,
             ImageMaxDisplay, BitBtnAddDisplays})
        if (w) w->setVisible(on);
    // Back in administrator mode the palette's add button returns with its selected type, or
    // no display could be added until another palette page is chosen.
    if (BitBtnAdd2Location)
        BitBtnAdd2Location->setVisible(on && FormDefine && FormDefine->SelectedPaletteType >= 0);
    // In user mode the edit panel stays visible but cannot be changed.
    if (GroupBoxDisplay) GroupBoxDisplay->setEnabled(on);
    if (EditLocation) EditLocation->setEnabled(on);
}

// The flag is set before the controls change, then the new mode goes to the status bar and the
// log.
void TFormKVR::SetAdministratorMode(bool on) {
    AdministratorMode = on;
    StatusBarMain->showMessage(on ? "Administrator Mode." : "User Mode.");
    ShowAdministratorControls(on);
    FormLog->AddToLog(true, 0, "INFORMATION",
                      on ? "Administrator Mode Enabled." : "Administrator Mode Disabled.", true,
                      true);
}

void TFormKVR::MenuAdminClick() {
    SetAdministratorMode(!AdministratorMode);
}

// The double-click only makes the menu item available. Switching modes is left to MenuAdminClick.
void TFormKVR::LabelLocationDblClick() {
    if (MenuAdmin) MenuAdmin->setEnabled(true);
}

// ComputeLinkPanel works out the whole state of the edit panel from the display, the bridge
// setting, the port count and the ports present. This method then applies that state to the
// controls, lays out the button row and resizes and places the panel.
void TFormKVR::RefreshCommControls() {
    display* d = Selected();
    if (!d || !GroupBoxDisplay) return;
    // A port that is not in the list but whose device is there (a pseudo-terminal named by
    // hand, say) has not gone away.
    std::vector<std::string> present = SerialPortList;
    // access with F_OK only checks that the path exists.
    if (d->IsSerial && !d->SerialPort.empty() && access(d->SerialPort.c_str(), F_OK) == 0)
        present.push_back(d->SerialPort);
    const LinkPanelView v = ComputeLinkPanel(*d, FormSettings->CheckBoxEnableBridge->isChecked(),
                                             SerialPortCount, present);
    // Filling the controls must not write back into the display.
    const bool wasUpdating = LinkControlsUpdating;
    LinkControlsUpdating = true;
    CheckBoxBridgeServer->setVisible(v.bridgeVisible);
    ImageBridgeServer->setVisible(v.bridgeVisible);
    CheckBoxBridgeServer->setChecked(v.bridgeChecked);
    ImageConnect->setVisible(v.connectedPictureVisible);
    ImageDisconnect->setVisible(v.disconnectedPictureVisible);
    ShowDonePicture(v.thumbsUp);
    for (QWidget* w :
         {static_cast<QWidget*>(RadioButtonSerial), static_cast<QWidget*>(RadioButtonEthernet),
          static_cast<QWidget*>(ImageSerial), static_cast<QWidget*>(ImageEthernet)})
        w->setEnabled(v.radiosEnabled);
    ComboBoxDisplayAddress->setEnabled(v.addressEnabled);
    BitBtnConnectSerial->setEnabled(v.serialConnectEnabled);
    BitBtnConnectEthernet->setEnabled(v.ethernetConnectEnabled);
    ComboBoxSerialPort->setEnabled(v.portEnabled);
    ComboBoxSerialBaud->setEnabled(v.baudEnabled);
    EditIPaddress->setEnabled(v.ipEnabled);
    EditEthernetPort->setEnabled(v.ipEnabled);
    BitBtnDisconnect->setVisible(v.disconnectVisible);
    for (QWidget* w :
         {static_cast<QWidget*>(BitBtnDiagnostics), static_cast<QWidget*>(BitBtnContent),
          static_cast<QWidget*>(BitBtnFirmWare), static_cast<QWidget*>(BitBtnControl)})
        w->setVisible(v.commandButtonsVisible);
    BitBtnDiagnostics->setEnabled(v.commandButtonsEnabled);
    BitBtnContent->setEnabled(v.commandButtonsEnabled);
    BitBtnControl->setEnabled(v.commandButtonsEnabled);
    BitBtnFirmWare->setEnabled(v.firmwareEnabled);
    if (!v.status.empty()) {
        StatusBarMain->showMessage(L1(v.status));
        FormLog->AddToLog(true, 0, "INFORMATION", v.status, true, true);
    }
    // These setChecked calls emit no clicked, so the radio handlers do not run.
    RadioButtonSerial->setChecked(v.serialKind);
    RadioButtonEthernet->setChecked(!v.serialKind);
    for (QWidget* w :
         {static_cast<QWidget*>(LabelAddress), static_cast<QWidget*>(EditIPaddress),
          static_cast<QWidget*>(LabelEthernetPort), static_cast<QWidget*>(EditEthernetPort)})
        w->setVisible(!v.serialKind);
    for (QWidget* w :
         {static_cast<QWidget*>(LabelSerialPort), static_cast<QWidget*>(LabelSerialBaud),
          static_cast<QWidget*>(ComboBoxSerialPort), static_cast<QWidget*>(ComboBoxSerialBaud)})
        w->setVisible(v.serialKind);
    BitBtnConnectSerial->setVisible(v.serialConnectVisible);
    BitBtnConnectEthernet->setVisible(v.ethernetConnectVisible);
    // An empty port list keeps the current index.
    if (v.selectFirstPort && ComboBoxSerialPort->count() > 0)
        ComboBoxSerialPort->setCurrentIndex(0);
    if (v.setPortText) ShowInList(ComboBoxSerialPort, v.portText);
    if (v.selectBaudItem1) ComboBoxSerialBaud->setCurrentIndex(1);
    if (v.setBaudText) ShowInList(ComboBoxSerialBaud, v.baudText);
    if (v.setIpText) EditIPaddress->setText(L1(v.ipText));
    if (v.setIpPortText) EditEthernetPort->setText(L1(v.ipPortText));
    CheckBoxShowNotes->setChecked(v.notesChecked);
    LinkControlsUpdating = wasUpdating;

    // The notes' top is read before the notes are shown or hidden, and it stays the same either
    // way.
    int y = MemoNotes->y();
    MemoNotes->setVisible(v.notesChecked);
    // For example, notes at 220 with height 60 put the button row at 290. Hidden notes put it at
    // 220.
    if (v.notesChecked) y = MemoNotes->y() + MemoNotes->height() + 10;
    // The command buttons and Done in one row below the link controls (or the notes).
    for (QWidget* w :
         {static_cast<QWidget*>(BitBtnControl), static_cast<QWidget*>(BitBtnFirmWare),
          static_cast<QWidget*>(BitBtnContent), static_cast<QWidget*>(BitBtnDiagnostics),
          static_cast<QWidget*>(BitBtnEditDone)})
        w->move(w->x(), y);
    // The panel ends 10 pixels below Done. For example, Done at 290 with height 30 gives a panel
    // height of 330.
    GroupBoxDisplay->resize(GroupBoxDisplay->width(),
                            BitBtnEditDone->y() + BitBtnEditDone->height() + 10);
    PlacePanelAtIcon(GroupBoxDisplay);
    // The warning comes after the controls are filled and the flag is restored.
    if (!v.portGoneWarning.empty())
        platform::Prompt().MessageBox(v.portGoneWarning, "Confirmation",
                                      platform::MsgIcon::Question, platform::MbOk);
    DrawDisplay(SelectedDisplay);
}

void TFormKVR::RadioButtonSerialClick() {
    if (LinkControlsUpdating) return;
    display* d = Selected();
    if (!d) return;
    LinkControlsUpdating = true;
    // IsSerial is set first so the refresh shows and fills the serial controls. Port and baud are
    // then copied from what those controls show.
    d->IsSerial = true;
    RefreshCommControls();
    d->SerialPort = StdL1(ComboBoxSerialPort->currentText());
    d->Baud = StdL1(ComboBoxSerialBaud->currentText());
    // The IP fields are kept as they are. Done clears them through StoreLinkFields.
    LinkControlsUpdating = false;
    WarnOfDuplicateLink();
}

void TFormKVR::RadioButtonEthernetClick() {
    if (LinkControlsUpdating) return;
    display* d = Selected();
    if (!d) return;
    LinkControlsUpdating = true;
    // IsSerial is cleared first so the refresh shows the IP controls, whose texts are then copied
    // into the display.
    d->IsSerial = false;
    RefreshCommControls();
    d->IPAddress = StdL1(EditIPaddress->text());
    d->IPPort = StdL1(EditEthernetPort->text());
    LinkControlsUpdating = false;
    WarnOfDuplicateLink();
}

// The change events copy their control into the selected display, never while the panel is
// being filled and never without a selection.
void TFormKVR::ComboBoxSerialPortChange() {
    display* d = Selected();
    if (!d || LinkControlsUpdating) return;
    d->SerialPort = StdL1(ComboBoxSerialPort->currentText());
    WarnOfDuplicateLink();
}

void TFormKVR::ComboBoxSerialBaudChange() {
    display* d = Selected();
    if (!d || LinkControlsUpdating) return;
    d->Baud = StdL1(ComboBoxSerialBaud->currentText());
    WarnOfDuplicateLink();
}

void TFormKVR::EditIPaddressChange() {
    display* d = Selected();
    if (!d || LinkControlsUpdating) return;
    d->IPAddress = StdL1(EditIPaddress->text());
    WarnOfDuplicateLink();
}

void TFormKVR::EditEthernetPortChange() {
    display* d = Selected();
    if (!d || LinkControlsUpdating) return;
    d->IPPort = StdL1(EditEthernetPort->text());
    WarnOfDuplicateLink();
}

void TFormKVR::EditDisplayNameChange() {
    display* d = Selected();
    if (!d || LinkControlsUpdating) return;
    d->Name = StdL1(EditDisplayName->text());
    WarnOfDuplicateLink();
}

void TFormKVR::TimerFindSerialPortsTimer() {
    // The list is rebuilt only when the discovery pass reports a change. Otherwise the combo is
    // left as it is.
    const PortScanResult pass = RunDiscoveryPass(DiscoveryFolders);
    if (!pass.Changed) return;
    // Rebuilding the list must not write a port into the open display's record.
    const QSignalBlocker blocker(ComboBoxSerialPort);
    // Saved before the clear, so the display's port can be shown again.
    const QString shown = ComboBoxSerialPort->currentText();
    ComboBoxSerialPort->clear();
    // The first refill also removes the "no ports" placeholder.
    for (const std::string& port : SerialPortList) ComboBoxSerialPort->addItem(L1(port));
    // On an empty list this leaves no item selected.
    ComboBoxSerialPort->setCurrentIndex(0);
    // The open panel keeps showing the display's port: closing it stores what it shows, and a
    // new list must not become the display's port that way.
    const display* d = Selected();
    // With no open serial panel, the combo keeps the first port of the new list.
    if (d && d->IsSerial && GroupBoxDisplay->isVisible())
        inputrules::ShowInList(ComboBoxSerialPort, shown);
}
