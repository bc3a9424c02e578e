// Control commands: date and time, brightness, test patterns, LED test, time-out and a typed
// command, each one frame to the selected display.
#include <QDateEdit>
#include <QDateTime>
#include <QGroupBox>
#include <QSlider>
#include <QTimeEdit>

#include "link/commandframes.h"
#include "link/unitcomms.h"
#include "locations/unitkvrmain.h"
#include "platform/text.h"

namespace {

// Every panel button is 25 pixels high; the width defaults to 75.
QPushButton* PanelButton(const char* caption, QWidget* parent, int x, int y, int w = 75) {
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(x, y, w, 25);
    return b;
}

QGroupBox* Group(const char* caption, QWidget* parent, int x, int y, int w, int h) {
    auto* g = new QGroupBox(caption, parent);
    g->setGeometry(x, y, w, h);
    return g;
}

// Sends body to the selected display; the reply and the result are the transaction's business.
// False when the display has no link left (a time-out or a failed port gave it up): a command
// chained after this one is then not attempted.
bool SendBody(const std::string& body, bool withReply = true) {
    // Nothing is sent without a selection or a comms form, and false stops any chained command.
    const display* d = FormKVR->Selected();
    if (!d || !FormComms) return false;
    const std::string command = frames::Frame(d->Address, body);
    std::string reply;
    // The transaction's own result is ignored. With withReply false no reply buffer is passed.
    FormComms->SendCommand(true, nullptr, command.c_str(), withReply ? &reply : nullptr);
    // Success here means only that the selected slot still holds its link afterwards.
    return FormComms->HoldsLink(FormKVR->SelectedDisplay);
}

}  // namespace

// Builds the hidden control panel and wires its buttons. It must run before any control click,
// since the handlers use these widgets.
void TFormKVR::CreateControlPanel() {
    GroupBoxControl = new QGroupBox(ClientArea);
    GroupBoxControl->setGeometry(20, 72, 420, 268);
    LabelControl = new QLabel("Display Control", GroupBoxControl);
    LabelControl->setGeometry(10, 6, 200, 17);
    QFont bold = LabelControl->font();
    bold.setBold(true);
    LabelControl->setFont(bold);

    QGroupBox* dateTime = Group(" Set Date/Time ", GroupBoxControl, 10, 28, 200, 112);
    DateTimePickerTime = new QTimeEdit(QTime::currentTime(), dateTime);
    DateTimePickerTime->setDisplayFormat("HH:mm:ss");
    DateTimePickerTime->setGeometry(10, 22, 100, 23);
    BitBtnSetTime = PanelButton("Set Time", dateTime, 115, 21);
    DateTimePickerDate = new QDateEdit(QDate::currentDate(), dateTime);
    DateTimePickerDate->setDisplayFormat("dd/MM/yyyy");
    DateTimePickerDate->setCalendarPopup(true);
    DateTimePickerDate->setGeometry(10, 52, 100, 23);
    BitBtnSetDate = PanelButton("Set Date", dateTime, 115, 51);
    BitBtnNow = PanelButton("Now", dateTime, 115, 81);
    SetHint(BitBtnSetTime,
            "Set display's time|Set the display's stored time to the value supplied in the "
            "TimePicker.");
    SetHint(BitBtnSetDate,
            "Set display's date|Set the display's stored date to the value supplied in the "
            "DatePicker.");

    QGroupBox* patterns = Group(" Test Patterns ", GroupBoxControl, 220, 28, 190, 112);
    // Six buttons in two rows of three. Button 5 is row 1, column 1, so it sits at x 68 and y 52.
    // Each button's index in BitBtnTP is its pattern number.
    for (int n = 1; n <= 6; ++n) {
        const int row = (n - 1) / 3, column = (n - 1) % 3;
        BitBtnTP[size_t(n)] = PanelButton(("TP " + std::to_string(n)).c_str(), patterns,
                                          10 + column * 58, 22 + row * 30, 52);
        SetHint(BitBtnTP[size_t(n)], "Test pattern on|Test Pattern 1- 6");
    }
    // Index 0 is the off button, spanning all three columns: 3 × 52 + 2 × 6 = 168.
    BitBtnTP[0] = PanelButton("TP Off", patterns, 10, 82, 168);
    SetHint(BitBtnTP[0], "Test pattern off|Turn off Test Patterns");

    QGroupBox* brightness = Group(" Brightness ", GroupBoxControl, 10, 146, 200, 82);
    LabelBrightnessRequired = new QLabel("Brightness 50%", brightness);
    LabelBrightnessRequired->setGeometry(10, 20, 180, 17);
    TrackBarBrightness = new QSlider(Qt::Horizontal, brightness);
    // The slider's 0..100 value is what SetBrightnessBody receives.
    TrackBarBrightness->setRange(0, 100);
    TrackBarBrightness->setSingleStep(1);
    TrackBarBrightness->setValue(50);
    TrackBarBrightness->setGeometry(10, 44, 100, 22);
    BitBtnSetBrightness = PanelButton("Set", brightness, 115, 42);
    SetHint(TrackBarBrightness, "Brightness level|Brightness level between MinBr and MaxBr.");
    SetHint(BitBtnSetBrightness, "Set Brightness|Set the display brightness level.");

    QGroupBox* ledTest = Group(" LEDTest ", GroupBoxControl, 220, 146, 190, 82);
    BitBtnLEDtest = PanelButton("LED Test", ledTest, 8, 22, 58);
    SetHint(BitBtnLEDtest,
            "Run LED test|Test the LEDs. The result can be seen in the Diagnostics panel.");
    MemoLEDTest = new QPlainTextEdit(ledTest);
    MemoLEDTest->setGeometry(68, 18, 120, 58);
    MemoLEDTest->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLEDTest->setReadOnly(true);
    MemoLEDTest->setFrameStyle(QFrame::NoFrame);
    MemoLEDTest->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoLEDTest->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoLEDTest->setPlainText(
        "The number of failed \nLEDs can be queried in \nthe 'Config' dialog.");
    QFont small = MemoLEDTest->font();
    small.setPixelSize(10);
    MemoLEDTest->setFont(small);
    MemoLEDTest->viewport()->setAutoFillBackground(false);

    // The override row ends at 232 + 52 = 284, which is why the group is grown to 292 below.
    QGroupBox* override = Group(" Override ", GroupBoxControl, 10, 232, 320, 52);
    EditCommand = new QLineEdit(override);
    EditCommand->setGeometry(10, 20, 120, 23);
    BitBtnSendCommand = PanelButton("Send Cmd", override, 135, 19);
    BitBtnTimeOut = PanelButton("Time Out", override, 215, 19, 95);
    ButtonControlDone = PanelButton("Done", GroupBoxControl, 340, 253, 70);
    SetHint(ButtonControlDone, "Exit|Leave the Control panel.");
    GroupBoxControl->resize(420, 292);
    // Hidden until ShowControlPanel.
    GroupBoxControl->hide();

    connect(BitBtnSetTime, &QPushButton::clicked, this, [this] { BitBtnSetTimeClick(); });
    connect(BitBtnSetDate, &QPushButton::clicked, this, [this] { BitBtnSetDateClick(); });
    connect(BitBtnNow, &QPushButton::clicked, this, [this] { BitBtnNowClick(); });
    // n is captured by value, so each button sends its own pattern number and TP Off sends 0.
    for (int n = 0; n <= 6; ++n)
        connect(BitBtnTP[size_t(n)], &QPushButton::clicked, this, [this, n] { BitBtnTPClick(n); });
    connect(TrackBarBrightness, &QSlider::valueChanged, this,
            [this] { TrackBarBrightnessChange(); });
    connect(BitBtnSetBrightness, &QPushButton::clicked, this,
            [this] { BitBtnSetBrightnessClick(); });
    connect(BitBtnLEDtest, &QPushButton::clicked, this, [this] { BitBtnLEDtestClick(); });
    connect(BitBtnTimeOut, &QPushButton::clicked, this, [this] { BitBtnTimeOutClick(); });
    connect(BitBtnSendCommand, &QPushButton::clicked, this, [this] { BitBtnSendCommandClick(); });
    connect(ButtonControlDone, &QPushButton::clicked, this, [this] { ButtonControlDoneClick(); });
}

namespace {
bool SendTime(const QTime& t) {
    // The time is sent without a reply buffer; the date asks for one.
    return SendBody(frames::SetTimeBody(t.hour(), t.minute(), t.second()), false);
}
bool SendDate(const QDate& d) {
    // QDate::dayOfWeek gives 1 for Monday to 7 for Sunday, the order SetDateBody expects.
    return SendBody(frames::SetDateBody(d.year(), d.month(), d.day(), d.dayOfWeek()));
}
}  // namespace

void TFormKVR::BitBtnSetTimeClick() {
    SendTime(DateTimePickerTime->time());
}

void TFormKVR::BitBtnSetDateClick() {
    SendDate(DateTimePickerDate->date());
}

void TFormKVR::BitBtnNowClick() {
    const QDateTime now = QDateTime::currentDateTime();
    // The pickers are set first so they show the values that are sent.
    DateTimePickerDate->setDate(now.date());
    DateTimePickerTime->setTime(now.time());
    // The time only follows a date that left the display its link.
    if (SendDate(DateTimePickerDate->date())) SendTime(DateTimePickerTime->time());
}

void TFormKVR::TrackBarBrightnessChange() {
    // The label follows the slider live; nothing goes to the display until Set.
    LabelBrightnessRequired->setText("Brightness " + QString::number(TrackBarBrightness->value()) +
                                     "%");
}

void TFormKVR::BitBtnSetBrightnessClick() {
    SendBody(frames::SetBrightnessBody(TrackBarBrightness->value()));
}

namespace {
// Sends the plan's bodies in order; the flag follows them whatever their results. A failed
// switch-off does not stop the command after it, unless it cost the display its link.
void RunPlan(TFormKVR* w, const frames::ControlPlan& p) {
    // Stops at the first body after which the display has lost its link.
    for (const std::string& body : p.bodies)
        if (!SendBody(body)) break;
    // The flag is set even when the loop stopped early.
    w->TestPatternFlag = p.patternOn ? 1 : 0;
}
void PatternOffThen(TFormKVR* w, const std::string& body) {
    // A nonzero flag puts a switch-off ahead of the body.
    RunPlan(w, frames::PatternOffThen(w->TestPatternFlag != 0, body));
}
}  // namespace

void TFormKVR::BitBtnTPClick(int n) {
    RunPlan(this, frames::TestPatternPlan(n));
}

void TFormKVR::BitBtnTestPatternOffClick() {
    // Same as the TP Off button.
    BitBtnTPClick(0);
}

void TFormKVR::BitBtnLEDtestClick() {
    PatternOffThen(this, "!tl]");
}

void TFormKVR::BitBtnTimeOutClick() {
    PatternOffThen(this, "!za]");
}

void TFormKVR::BitBtnSendCommandClick() {
    PatternOffThen(this, frames::FreeCommandBody(StdL1(EditCommand->text())));
}

void TFormKVR::ButtonControlDoneClick() {
    // Leaving the panel switches off any pattern still showing before the panel hides.
    PatternOffThen(this, "");
    GroupBoxControl->hide();
    DialogOpen = false;
}

// Ends any edit and closes other dialogs. It then runs Done to switch off a leftover pattern
// before the panel opens. DialogOpen is set again after Done because Done clears it.
void TFormKVR::BitBtnControlClick() {
    BitBtnEditDoneClick();
    CloseDialogs();
    DialogOpen = true;
    ButtonControlDoneClick();
    DialogOpen = true;
    ShowControlPanel();
}
