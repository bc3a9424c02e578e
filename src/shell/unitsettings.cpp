/*
 * Builds the settings dialog and keeps its fields in step with the running program. The
 * constructor lays out six tabs with small builder helpers and sets each control's design value
 * before any handler is connected. The numeric fields pass through eventFilter, which drops typed
 * non-digits and checks a field when focus moves to another control; done() runs the same check
 * for the focused field as the dialog closes. Changes to the read fields update the silent-reply
 * wait figures, and the icon check boxes keep one another consistent through a re-entry guard.
 */
#include "shell/unitsettings.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "link/linkrules.h"
#include "locations/unitfile.h"
#include "locations/unitkvrmain.h"
#include "platform/serialport.h"
#include "platform/text.h"
#include "shell/inputrules.h"
#include "shell/settingsstore.h"
#include "shell/startup.h"
#include "shell/unitfixwin.h"

TFormSettings* FormSettings = nullptr;

namespace {

// The thirteen named colours offered by each of the five log colour boxes. The function-local
// static is built on the first call, and every later call returns that same list.
const std::vector<TColorBox::Item>& IOColours() {
    static const std::vector<TColorBox::Item> items = {
        {"Black", QColor(0, 0, 0)},       {"Aqua", QColor(0, 255, 255)},
        {"Blue", QColor(0, 0, 255)},      {"Bright Green", QColor(0, 255, 0)},
        {"Cream", QColor(255, 254, 163)}, {"Fuchsia", QColor(255, 0, 255)},
        {"Green", QColor(0, 128, 0)},     {"Light Blue", QColor(51, 153, 255)},
        {"Maroon", QColor(128, 0, 0)},    {"Purple", QColor(128, 0, 128)},
        {"Red", QColor(255, 0, 0)},       {"Teal", QColor(0, 128, 128)},
        {"Yellow", QColor(255, 255, 0)}};
    return items;
}

// Design rows of the tabs: check boxes and edit fields 22 pixels apart, two columns.
constexpr int Left = 8, Right = 410, ColumnWidth = 370, FieldX = 210, RightFieldX = 580;

// A check box holding its design tick in a 20-pixel-high row; the width defaults to one column
// (370 pixels).
QCheckBox* Check(const char* caption, bool ticked, QWidget* parent, int x, int y,
                 int width = ColumnWidth) {
    auto* box = new QCheckBox(caption, parent);
    box->setChecked(ticked);
    box->setGeometry(x, y, width, 20);
    return box;
}

// Plain-text format keeps a caption from being read as rich text. The label sits 2 pixels lower so
// its text lines up with a 21-pixel edit on the same row.
QLabel* Label(const char* caption, QWidget* parent, int x, int y, int width) {
    auto* label = new QLabel(caption, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y + 2, width, 18);
    return label;
}

// An edit field 21 pixels high, 60 pixels wide unless a width is given.
QLineEdit* Edit(const char* text, QWidget* parent, int x, int y, int width = 60) {
    auto* edit = new QLineEdit(text, parent);
    edit->setGeometry(x, y, width, 21);
    return edit;
}

// A captioned numeric field, optionally with its unit after it.
QLineEdit* Field(const char* caption, const char* text, QWidget* parent, int x, int y, int fieldX,
                 const char* unit = nullptr) {
    // The caption fills the space from x to 4 pixels short of the field: at x 8 with the field at
    // 210, it is 198 pixels wide. The unit starts 66 pixels into the field's slot, 6 pixels past
    // the 60-pixel edit.
    Label(caption, parent, x, y, fieldX - x - 4);
    QLineEdit* edit = Edit(text, parent, fieldX, y);
    if (unit) Label(unit, parent, fieldX + 66, y, 30);
    return edit;
}

// A colour drop-down whose list shows at most the given number of rows before it scrolls.
TColorBox* Colours(const std::vector<TColorBox::Item>& items, const char* selected, int rows,
                   QWidget* parent, int x, int y, int width) {
    auto* box = new TColorBox(items, selected, parent);
    box->setMaxVisibleItems(rows);
    box->setGeometry(x, y, width, 22);
    return box;
}

// A read-only text box without a horizontal scroll bar, used for explanations.
QPlainTextEdit* Note(const char* text, QWidget* parent, int x, int y, int width, int height) {
    auto* memo = new QPlainTextEdit(text, parent);
    memo->setReadOnly(true);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setGeometry(x, y, width, height);
    return memo;
}

// The window's icon: a gear-like emblem drawn once.
QImage SettingsIcon() {
    // A 32x32 picture on a transparent background: a ring of radius 10 around the centre, drawn
    // with a 4-pixel pen in the title blue.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 84, 160), 4));
    p.drawEllipse(QPointF(16, 16), 10, 10);
    // Eight spokes, 45 degrees apart, each running from radius 10 to radius 15. save and restore
    // undo each spoke's translate and rotate; without them the transforms would pile up and move
    // later spokes away from the centre.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(16, 16);
        p.rotate(45.0 * i);
        p.drawLine(QPointF(0, 10), QPointF(0, 15));
        p.restore();
    }
    return picture;
}

// The field's number; a text that is no number shows the conversion error and gives none, so
// nothing in force changes.
std::optional<int> FieldNumber(QLineEdit* field) {
    const std::string text = StdL1(field->text());
    const std::optional<int> value = settingsfields::StrToInt(text);
    if (!value) ShowException(settingsfields::ConversionError(text));
    return value;
}

}  // namespace

// Creates every control with its design value, then connects the handlers, sets the field bounds
// and installs the key filter. FixForm runs last, with AllowResize true only while it runs.
TFormSettings::TFormSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Settings");
    ImageSettings32x32 = new TImage(this);
    ImageSettings32x32->move(8, 8);
    ImageSettings32x32->SetPicture(SettingsIcon());
    PageControlSettings = new QTabWidget(this);
    PageControlSettings->setGeometry(8, 48, 800, 420);
    // Each sheet is created without a parent; addTab gives it to the tab widget, which then owns
    // it.
    auto page = [this](const char* caption) {
        auto* sheet = new QWidget;
        PageControlSettings->addTab(sheet, caption);
        return sheet;
    };
    TabSheetGeneral = page("General Settings");
    TabSheetSerial = page("Serial Communications");
    TabSheetEthernet = page("Ethernet Communications");
    TabSheetVisual = page("Visual");
    TabSheetBridge = page("Bridge Server");
    TabSheetDevelopment = page("Development");

    // t names the tab being filled, so each block below reads as that tab's two columns.
    QWidget* t = TabSheetGeneral;
    CheckBoxUSdateFormat = Check("U.S. date format.", true, t, Left, 8);
    CheckBoxMSinTimeStamp = Check("Include ms in time stamps.", false, t, Left, 30);
    // Narrowed to 150 pixels so the Mode field at x 165 fits on the same row.
    CheckBoxDoubleHeight = Check("Double-height lines.", true, t, Left, 52, 150);
    EditMode = Field("Mode:", "5", t, 165, 52, FieldX);
    EditLoaderBootDelay = Field("LoaderBoot Delay (s):", "3", t, Left, 78, FieldX);
    EditDisplayBootDelay = Field("Display ReBoot Delay (s):", "60", t, Left, 104, FieldX);
    CheckBoxFastLoad = Check("Fast up-load.", false, t, Left, 130);
    Label("Sound:", t, Left, 154, 50);
    EditAlarm = Edit("Alarm.WAV", t, 60, 154, 190);
    // The sound file name is shown but cannot be typed into.
    EditAlarm->setReadOnly(true);
    CheckBox2Ddl = Check("2-digit !dl command.", false, t, Left, 180);
    CheckBoxICE = Check("Show Recovery (emergency re-connect).", false, t, Left, 202);
    CheckBoxStopUploadsOnError = Check("Stop Upload(s) on Error.", false, t, Left, 224);
    CheckBoxUserCommentInline = Check("In-line user comments.", false, t, Left, 246);
    // The right column ends higher up, so this long caption may run across both.
    CheckBoxShowExcel = Check("open Microsoft Excel report when Sequential Upload complete.", true,
                              t, Left, 268, Right + ColumnWidth - Left);
    CheckBoxExcelDetailed = Check("Include module filename in report.", false, t, Left, 290);
    Label("Sequenced-upload queues:", t, Left, 316, 190);
    ComboBoxMaxQueues = new QComboBox(t);
    // Listed from 4 down to 1, so index 0, the design value, means four queues.
    ComboBoxMaxQueues->addItems({"4", "3", "2", "1"});
    ComboBoxMaxQueues->setCurrentIndex(0);
    ComboBoxMaxQueues->setGeometry(FieldX, 316, 60, 22);
    CheckBoxForce410 = Check("Force PCB410 commands.", false, t, Left, 342);
    // Built with the other check boxes but hidden from the user.
    CheckBoxForce410->hide();
    CheckBoxSkipValidateFW = Check("Skip firmware header validation.", false, t, Right, 8);
    CheckBoxSkipValidateMSG = Check("Skip default message header validation.", false, t, Right, 30);
    CheckBoxSkipValidateFont = Check("Skip font header validation.", false, t, Right, 52);
    CheckBoxSkipValidateLoader = Check("Skip loader header validation.", false, t, Right, 74);
    CheckBoxDifferences = Check("Show size differences on connect.", true, t, Right, 104);
    CheckBoxConnectToUnavailable =
        Check("Allow connection to unavailable display types.", false, t, Right, 126);
    CheckBoxValConOnly = Check("Validate unique address on connection only.", true, t, Right, 148);

    t = TabSheetSerial;
    EditSerialReadAttempts = Field("General read attempts:", "1024", t, Left, 8, FieldX);
    EditSerialReadDelay = Field("General read delay:", "25", t, Left, 34, FieldX, "ms");
    EditBurnReadAttempts = Field("Burn read attempts:", "120", t, Left, 60, FieldX);
    EditBurnReadDelay = Field("Burn read delay:", "4000", t, Left, 86, FieldX, "ms");
    EditHighestCOMport = Field("Highest COM port:", "255", t, Left, 112, FieldX);
    EditQSerialReadAttempts = Field("Quick-Validate read attempts:", "32", t, Left, 138, FieldX);
    EditQSerialReadDelay = Field("Quick-Validate read delay:", "5", t, Left, 164, FieldX, "ms");
    // Fixed explanation of read attempts beside the serial fields.
    MemoReadAttempts = Note(
        "Read attempts: how many times the port is read for a reply before the display is "
        "taken as silent. More attempts suit slow links and long cables; fewer make a missing "
        "display show sooner.",
        t, Right, 8, ColumnWidth, 120);
    // Its figures are written by ShowSilentWaits.
    MemoReadDelays = Note("", t, Right, 136, ColumnWidth, 200);

    t = TabSheetEthernet;
    EditIPtimeoutSecs = Field("Timeout (secs):", "3", t, Left, 8, FieldX);
    auto* note =
        Label("Note: while connecting, the application does not respond for up to this time.", t,
              Left, 32, 590);
    // Wraps the long note onto two lines within 36 pixels.
    note->setWordWrap(true);
    note->resize(590, 36);
    EditIPreadDelay = Field("IP read delay:", "250", t, Left, 76, FieldX, "ms");
    EditIPreadAttempts = Field("Read attempts:", "32", t, Left, 102, FieldX);
    // Filled by ShowSilentWaits with the Ethernet wait figure.
    LabelIPreadWait = Label("", t, Left, 130, 590);
    LabelIPreadWait->setWordWrap(true);
    LabelIPreadWait->resize(590, 54);

    t = TabSheetVisual;
    Label("Display description colour:", t, Left, 8, 170);
    // The description and title boxes have their own short colour lists, and each shows as many
    // rows as it has colours.
    ColorBoxText = Colours({{"White", QColor(255, 255, 255)},
                            {"Light Blue", QColor(51, 153, 255)},
                            {"Cream", QColor(255, 254, 163)},
                            {"Yellow", QColor(255, 255, 0)}},
                           "Light Blue", 4, t, 180, 8, 160);
    Label("Display title colour:", t, Left, 36, 170);
    ColorBoxTitle = Colours({{"Black", QColor(0, 0, 0)}, {"Quillmoore Blue", QColor(0, 84, 160)}},
                            "Quillmoore Blue", 2, t, 180, 36, 160);
    CheckBoxShowAddress = Check("Show display address.", true, t, Left, 66);
    CheckBoxShowName = Check("Show display name.", true, t, Left, 88);
    CheckBoxShowSerial = Check("Show serial number.", true, t, Left, 110);
    CheckBoxOverlap = Check("Allow displays to overlap.", false, t, Left, 132);
    GroupBoxIcons = new QGroupBox(" Icons ", t);
    GroupBoxIcons->setGeometry(Left, 160, ColumnWidth, 140);
    CheckBoxShowWarning = Check("Show warning icon.", true, GroupBoxIcons, 10, 20, 270);
    CheckBoxShowLock = Check("Show lock icon.", true, GroupBoxIcons, 10, 42, 270);
    CheckBoxShowCommunications =
        Check("Show communications icon.", true, GroupBoxIcons, 10, 64, 270);
    CheckBoxIconsShowAll = Check("Show all icons.", false, GroupBoxIcons, 10, 90, 270);
    CheckBoxIconsHideAll = Check("Hide all icons.", false, GroupBoxIcons, 10, 112, 270);
    CheckBoxScrollThumbNail = Check("Show scroll thumbnail.", true, t, Right, 8);
    EditThumbDecay = Field("Thumbnail delay (ms).", "2000", t, Right, 32, RightFieldX);
    Label("Last address:", t, Right, 58, 150);
    ComboBoxLastAddress = new QComboBox(t);
    // 52 addresses in order: "0A" to "0Z", then "1A" to "1Z".
    for (char bank : {'0', '1'})
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            ComboBoxLastAddress->addItem(QString(QChar(bank)) + QChar(letter));
    // "1A" is the design value. It is set before ComboBoxLastAddressChange is connected, so
    // FillAddressList is not called at start.
    inputrules::ShowInList(ComboBoxLastAddress, "1A");
    ComboBoxLastAddress->setGeometry(RightFieldX, 58, 60, 22);
    CheckBoxLockConnection = Check("Lock stops connect/disconnect.", false, t, Right, 86);
    GroupBoxLogColours = new QGroupBox(" Log Colours ", t);
    GroupBoxLogColours->setGeometry(Right, 112, ColumnWidth, 170);
    // Pairs each caption with the member that receives its box, so one loop builds the five rows.
    // logDefaults is matched to these pairs by index, and the loop count of 5 must equal the
    // length of both arrays.
    const std::pair<const char*, TColorBox**> logColours[] = {
        {"Commands:", &ColorBoxCommandsIO},
        {"Replies:", &ColorBoxRepliesIO},
        {"Information:", &ColorBoxInformationIO},
        {"Errors:", &ColorBoxErrorsIO},
        {"Warnings:", &ColorBoxWarningsIO}};
    const char* const logDefaults[] = {"Green", "Blue", "Maroon", "Red", "Fuchsia"};
    // Rows are 28 pixels apart: row i is at y 20 + 28i, so Errors (i = 3) is at y 104.
    for (int i = 0; i < 5; ++i) {
        Label(logColours[i].first, GroupBoxLogColours, 10, 20 + 28 * i, 110);
        *logColours[i].second =
            Colours(IOColours(), logDefaults[i], 4, GroupBoxLogColours, 130, 20 + 28 * i, 140);
    }

    t = TabSheetBridge;
    CheckBoxEnableBridge = Check("Enable Bridge-Server", false, t, Left, 8, 250);
    Label("Serial poll interval:", t, Left, 40, 150);
    TrackBarTSinterval = new QSlider(Qt::Horizontal, t);
    // The serial poll interval runs from 5 to 2400 and starts at its lowest value.
    TrackBarTSinterval->setRange(5, 2400);
    TrackBarTSinterval->setValue(5);
    TrackBarTSinterval->setGeometry(160, 36, 300, 28);

    t = TabSheetDevelopment;
    GroupBoxDevelopment = new QGroupBox(" Development/Debugging Settings ", t);
    GroupBoxDevelopment->setGeometry(Left, 8, 400, 130);
    CheckBoxSuppressTimeStamp =
        Check("Suppress time-stamps.", false, GroupBoxDevelopment, 10, 22, 380);
    CheckBoxDebugging = Check("Debugging messages.", false, GroupBoxDevelopment, 10, 44, 380);
    CheckBoxThreadReplies =
        Check("Debugging messages - thread replies.", false, GroupBoxDevelopment, 10, 66, 380);
    EditMessageTimerInterval =
        Field("Message timer interval:", "50", GroupBoxDevelopment, 10, 94, 170);
    // Hidden until a double-click on the icon toggles it (ImageSettings32x32DblClick).
    BitBtnFile = new QPushButton("Show File", t);
    BitBtnFile->setGeometry(Left, 150, 100, 28);
    BitBtnFile->hide();

    BitBtnSaveSettings = new QPushButton(" Save Settings ", this);
    BitBtnSaveSettings->setGeometry(8, 476, 130, 30);
    connect(BitBtnSaveSettings, &QPushButton::clicked, this,
            &TFormSettings::BitBtnSaveSettingsClick);
    BitBtnExit = new QPushButton("Done ", this);
    BitBtnExit->setGeometry(708, 476, 100, 30);
    // The dialog opens on the General Settings tab.
    PageControlSettings->setCurrentIndex(0);
    connect(BitBtnExit, &QPushButton::clicked, this, &TFormSettings::BitBtnExitClick);
    // Leaving by Escape or the close box redraws the displays as Done does.
    inputrules::CloseWith(this, BitBtnExit);
    connect(BitBtnFile, &QPushButton::clicked, this, &TFormSettings::BitBtnFileClick);
    connect(ImageSettings32x32, &TImage::DoubleClicked, this,
            &TFormSettings::ImageSettings32x32DblClick);

    // Handlers are connected after the design values are set, so these set nothing at start.
    connect(CheckBoxDifferences, &QCheckBox::toggled, this,
            &TFormSettings::CheckBoxDifferencesClick);
    // The three single-icon boxes share one handler, which clears both "all" boxes.
    for (QCheckBox* box : {CheckBoxShowWarning, CheckBoxShowLock, CheckBoxShowCommunications})
        connect(box, &QCheckBox::toggled, this, &TFormSettings::CheckBoxShowWarningClick);
    connect(CheckBoxIconsShowAll, &QCheckBox::toggled, this,
            &TFormSettings::CheckBoxIconsShowAllClick);
    connect(CheckBoxIconsHideAll, &QCheckBox::toggled, this,
            &TFormSettings::CheckBoxIconsHideAllClick);
    connect(ComboBoxLastAddress, &QComboBox::currentIndexChanged, this,
            &TFormSettings::ComboBoxLastAddressChange);
    // textChanged, not textEdited: the exit handler's "500" must reach the timer too.
    connect(EditThumbDecay, &QLineEdit::textChanged, this, &TFormSettings::EditThumbDecayChange);
    connect(EditMessageTimerInterval, &QLineEdit::textChanged, this,
            &TFormSettings::EditMessageTimerIntervalChange);

    // Any change to the eight read fields recalculates the wait figures. The call after the loop
    // fills them once from the design values, since no handler ran while those values were set.
    for (QLineEdit* field : {EditSerialReadAttempts, EditSerialReadDelay, EditQSerialReadAttempts,
                             EditQSerialReadDelay, EditBurnReadAttempts, EditBurnReadDelay,
                             EditIPreadAttempts, EditIPreadDelay})
        connect(field, &QLineEdit::textChanged, this, &TFormSettings::ShowSilentWaits);
    ShowSilentWaits();

    // Each bounded field paired with its bounds, for example 5 to 250 ms for the general read
    // delay. BoundedFieldExit checks a field's text against these bounds when focus leaves it.
    BoundedFields = {{EditSerialReadAttempts, {8, 1024}}, {EditSerialReadDelay, {5, 250}},
                     {EditQSerialReadAttempts, {4, 32}},  {EditQSerialReadDelay, {5, 25}},
                     {EditBurnReadAttempts, {16, 256}},   {EditBurnReadDelay, {500, 8000}},
                     {EditHighestCOMport, {9, 256}},      {EditIPtimeoutSecs, {1, 10}},
                     {EditIPreadDelay, {25, 3000}},       {EditIPreadAttempts, {16, 1024}},
                     {EditLoaderBootDelay, {2, 8}},       {EditDisplayBootDelay, {30, 90}}};
    // NumericFields holds all twelve bounded fields plus the thumbnail delay and message timer
    // fields, and each of the fourteen gets this dialog's key filter. EditMode is not among them,
    // so its typing is not filtered.
    for (const auto& [field, bounds] : BoundedFields) NumericFields.push_back(field);
    NumericFields.push_back(EditThumbDecay);
    NumericFields.push_back(EditMessageTimerInterval);
    for (QLineEdit* field : NumericFields) field->installEventFilter(this);

    // FormCanResize answers true only while FixForm runs.
    AllowResize = true;
    if (FormFixWin) FormFixWin->FixForm(this);
    AllowResize = false;
}

TFormSettings::~TFormSettings() = default;

// Shows SaveSettings' error text when the save fails; on success nothing is shown.
void TFormSettings::BitBtnSaveSettingsClick() {
    std::string error;
    if (!SaveSettings(error)) ShowException(error);
}

// Applies only to the line edits this dialog filters; every other object goes straight to the base
// filter.
bool TFormSettings::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        // Printable characters other than digits are dropped; editing keys and shortcuts
        // (backspace, arrows, copy and paste) carry no printable character and pass.
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        // Each character of the key's text is checked; a character outside Latin-1 is passed to
        // AcceptsTyped as 0 by toLatin1. Returning true swallows the whole key press.
        for (QChar c : typed)
            if (c.isPrint() && !settingsfields::AcceptsTyped(char(c.toLatin1()))) return true;
    } else if (event->type() == QEvent::FocusOut) {
        // Only a move to another control of this window leaves the field: a message box or
        // another window taking the focus does not (the error box would otherwise repeat).
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // The thumbnail delay field has its own minimum rule. Every other filtered field goes
            // to BoundedFieldExit, which does nothing for the message timer field because that
            // field has no bounds.
            if (field == EditThumbDecay)
                EditThumbDecayExit();
            else
                BoundedFieldExit(field);
        }
    }
    // A focus-out also reaches the base filter after the check, so the focus still moves.
    return QDialog::eventFilter(watched, event);
}

namespace {

// A command waits for its reply in passes, and only an empty pass counts against the attempts.
// Each pass pauses for the plan's delay and then reads, and the read waits for itself: on a
// serial line it pauses the general read delay again and gives the port up to 50 ms, over
// Ethernet it waits up to the IP read delay for the first bytes. A read delay that is no number
// fails the first read, after one pause. Fewer than one attempt still makes one pass.
long long SilentWait(const linkrules::ReadPlan& plan, const std::string& readDelayText,
                     int readBoundMs) {
    // Example: for a plan of 1024 attempts at 25 ms, a 25 ms general read delay and the 50 ms port
    // bound, the wait is 1024 x (25 + 25 + 50) = 102,400 ms. The long long product cannot overflow
    // even for very large field values.
    const std::optional<int> readDelay = linkrules::DelayMs(readDelayText);
    // With an unreadable read delay, the only wait counted is the single pause before the failed
    // read.
    if (!readDelay) return plan.delayMs;
    return std::max(plan.attempts, 1) *
           (static_cast<long long>(plan.delayMs) + *readDelay + readBoundMs);
}

// One decimal place: 102,400 ms becomes "102.4 s". The 48-byte buffer holds the text for any long
// long.
std::string Seconds(long long ms) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f s", double(ms) / 1000.0);
    return text;
}

}  // namespace

// The field texts go to linkrules unparsed, and ChooseReadPlan decides from them which attempts
// and delay apply. The serial and Ethernet figures use the port bound and 0 ms respectively as the
// time the read itself takes.
TFormSettings::SilentReplyWaits TFormSettings::SilentWaits() const {
    linkrules::ReadSettings rs;
    rs.ipAttempts = StdL1(EditIPreadAttempts->text());
    rs.ipDelay = StdL1(EditIPreadDelay->text());
    rs.quickAttempts = StdL1(EditQSerialReadAttempts->text());
    rs.quickDelay = StdL1(EditQSerialReadDelay->text());
    rs.generalAttempts = StdL1(EditSerialReadAttempts->text());
    rs.generalDelay = StdL1(EditSerialReadDelay->text());
    // During a burn the upload puts the burn values into the general fields.
    linkrules::ReadSettings burn = rs;
    // Only the general pair is replaced, so the burn plan reads the burn values where the serial
    // plan reads the general ones.
    burn.generalAttempts = StdL1(EditBurnReadAttempts->text());
    burn.generalDelay = StdL1(EditBurnReadDelay->text());
    const int port = platform::SerialReadBoundMs;
    SilentReplyWaits w;
    w.serial = SilentWait(linkrules::ChooseReadPlan(false, false, rs), rs.generalDelay, port);
    w.quickValidate = SilentWait(linkrules::ChooseReadPlan(false, true, rs), rs.generalDelay, port);
    w.burn = SilentWait(linkrules::ChooseReadPlan(false, false, burn), burn.generalDelay, port);
    w.ethernet = SilentWait(linkrules::ChooseReadPlan(true, false, rs), rs.ipDelay, 0);
    return w;
}

// Rewrites both texts in full from the current field texts on every call.
void TFormSettings::ShowSilentWaits() {
    const SilentReplyWaits w = SilentWaits();
    MemoReadDelays->setPlainText(
        L1("Read delays: the pause before each read of the port. The read itself waits the general "
           "read delay again and then up to 50 ms for the port, so a display that stays silent "
           "holds the program for attempts x (delay + general read delay + 50 ms) before it is "
           "given up:\n"
           "general: " +
           Seconds(w.serial) + "\nQuick-Validate: " + Seconds(w.quickValidate) +
           "\nburn: " + Seconds(w.burn) +
           "\nThe burn values cover the time a display needs to store new firmware; they replace "
           "the general values while it does."));
    LabelIPreadWait->setText(
        L1("Each read attempt waits the IP read delay before the read and again within it, so a "
           "display that stays silent holds the program for read attempts x 2 x IP read delay "
           "before it is given up: " +
           Seconds(w.ethernet) + "."));
}

// Searches the bounded list for the field; a field not in the list is left unchanged. When
// ClampedText returns no text, its error is shown and the field keeps its text.
void TFormSettings::BoundedFieldExit(QLineEdit* field) {
    for (const auto& [bounded, bounds] : BoundedFields) {
        if (bounded != field) continue;
        std::string error;
        const auto text = settingsfields::ClampedText(StdL1(field->text()), bounds, error);
        if (!text) {
            ShowException(error);
            return;
        }
        // Text is written back only when ClampedText changed it. setText emits textChanged, so the
        // wait figures are recalculated for the new value.
        if (*text != StdL1(field->text())) field->setText(L1(*text));
        return;
    }
}

// Closing by Done, Escape or the close box does not move focus to another control of this window,
// so the focused field would skip its exit check. The check runs here instead. An error box may
// appear, but the dialog closes either way.
void TFormSettings::done(int result) {
    auto* field = qobject_cast<QLineEdit*>(focusWidget());
    if (field && isVisible() && isAncestorOf(field)) {
        if (field == EditThumbDecay)
            EditThumbDecayExit();
        else
            BoundedFieldExit(field);
    }
    QDialog::done(result);
}

// Redraws the displays so the new visual settings show at once, then closes the dialog.
void TFormSettings::BitBtnExitClick() {
    if (FormKVR) FormKVR->RedrawAllDisplays();
    close();
}

// Connecting to unavailable display types can be set only while size differences are shown.
void TFormSettings::CheckBoxDifferencesClick() {
    CheckBoxConnectToUnavailable->setEnabled(CheckBoxDifferences->isChecked());
}

// setChecked emits toggled, which re-enters the icon handlers. For example, Show all ticks Show
// warning, whose handler would then untick Show all. The guard makes those nested calls return at
// once. A box already in the wanted state emits nothing.
void TFormSettings::SetIconBoxes(std::initializer_list<std::pair<QCheckBox*, bool>> boxes) {
    if (iconsUpdating_) return;
    iconsUpdating_ = true;
    for (const auto& [box, ticked] : boxes) box->setChecked(ticked);
    iconsUpdating_ = false;
}

// Any change to a single icon box leaves neither "all" box ticked.
void TFormSettings::CheckBoxShowWarningClick() {
    SetIconBoxes({{CheckBoxIconsShowAll, false}, {CheckBoxIconsHideAll, false}});
}

void TFormSettings::CheckBoxIconsShowAllClick() {
    SetIconBoxes({{CheckBoxIconsHideAll, false},
                  {CheckBoxShowWarning, true},
                  {CheckBoxShowLock, true},
                  {CheckBoxShowCommunications, true}});
}

void TFormSettings::CheckBoxIconsHideAllClick() {
    SetIconBoxes({{CheckBoxShowCommunications, false},
                  {CheckBoxIconsShowAll, false},
                  {CheckBoxShowWarning, false},
                  {CheckBoxShowLock, false}});
}

// Refills the main window's address list up to the chosen address, such as "0C".
void TFormSettings::ComboBoxLastAddressChange() {
    if (FormKVR) FormKVR->FillAddressList(StdL1(ComboBoxLastAddress->currentText()));
}

// Each edit applies the delay at once, even a value below 500 typed on the way to a larger one;
// the exit check raises it afterwards.
void TFormSettings::EditThumbDecayChange() {
    const std::optional<int> value = FieldNumber(EditThumbDecay);
    if (value && FormKVR) FormKVR->SetThumbnailDelay(*value);
}

// Checks the delay in force, not the text. If the text is no number, the last valid value decides.
void TFormSettings::EditThumbDecayExit() {
    if (FormKVR && FormKVR->ThumbnailDelay < 500) EditThumbDecay->setText("500");
}

// Applies each valid value at once; this field has no bounds and no exit check.
void TFormSettings::EditMessageTimerIntervalChange() {
    const std::optional<int> value = FieldNumber(EditMessageTimerInterval);
    if (value && FormKVR) FormKVR->SetThreadMessageInterval(*value);
}

// Each double-click on the icon shows or hides the Show File button.
void TFormSettings::ImageSettings32x32DblClick() {
    BitBtnFile->setVisible(BitBtnFile->isHidden());
}

// Does nothing when the file form does not exist.
void TFormSettings::BitBtnFileClick() {
    if (FormFile) FormFile->show();
}
