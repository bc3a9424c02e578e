/*
 * Runs the countdown dialog shown while a TCP connect is under way. On showing, it centres itself
 * on the main window, reads the address, port and time-out from the comms and settings windows,
 * and starts a ticking timer. Each tick checks whether the watched socket slot has connected. Once
 * it has, or the count is spent, the timer stops and the dialog accepts itself. A user close is
 * refused while seconds remain, through the shared close query.
 */
#include "link/unitipconnect.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "link/linkrules.h"
#include "link/unitcomms.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "shell/timage.h"
#include "shell/unitfixwin.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"

TFormIPconnect* FormIPconnect = nullptr;
int ConnectCountdown = 0;
int CountdownSlot = 0;

TFormIPconnect::TFormIPconnect(QWidget* parent) : QDialog(parent) {
    FormIPconnect = this;  // created with the main window: its global is set first
    setWindowTitle("Ethernet Connection");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(420, 120);
    LabelMessage = new QLabel(this);
    LabelMessage->setTextFormat(Qt::PlainText);
    LabelMessage->setWordWrap(true);
    QFont bold = LabelMessage->font();
    bold.setBold(true);
    LabelMessage->setFont(bold);
    LabelMessage->setGeometry(80, 16, 330, 88);
    ImageConnectEthernet = new TImage(this);
    ImageConnectEthernet->Stretch = true;
    ImageConnectEthernet->setGeometry(16, 36, 48, 44);
    ImageConnectEthernet->SetPicture(QImage(":/pictures/icon_comms_ethernet.png"));
    TimerConnect = new QTimer(this);
    TimerConnect->setInterval(1000);
    connect(TimerConnect, &QTimer::timeout, this, &TFormIPconnect::TimerConnectTimer);
    if (FormFixWin) FormFixWin->FixForm(this);
}

TFormIPconnect::~TFormIPconnect() = default;

void TFormIPconnect::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (FormKVR) move(FormKVR->geometry().center() - rect().center());
    FormActivate();
}

void TFormIPconnect::FormActivate() {
    // Defaults for when the comms or settings window is missing: watch slot 0 and wait two ticks.
    CountdownSlot = 0;
    ConnectCountdown = 2;
    LabelMessage->setText("Connecting to display.");
    if (FormComms && FormSettings) {
        CountdownSlot = FormComms->ConnectingSlot;
        ShownIP = StdL1(FormComms->LabelIPaddress->text());
        ShownPort = StdL1(FormComms->LabelEthernetPort->text());
        ShownSeconds = StdL1(FormSettings->EditIPtimeoutSecs->text());
        // The number of ticks to wait comes from the settings' time-out text, with 2 passed
        // alongside it.
        ConnectCountdown = linkrules::EthernetTimeoutSecs(ShownSeconds, 2);
        LabelMessage->setText(L1("Attempting to connect to display at " + ShownIP + "/" +
                                 ShownPort + " for approximately " + ShownSeconds + " seconds."));
    } else {
        if (FormLog)
            FormLog->AddToLog(true, 0, "IP_CONNECT__ERROR", "Unable to access shared memory.", true,
                              true);
        if (FormIOLog) FormIOLog->AddInformation("Unable to access shared memory.");
    }
    // The tick follows the scaled clock, so tests need not wait whole seconds.
    TimerConnect->setInterval(std::max(1, int(1000 * platform::TimeScale())));
    TimerConnect->start();
}

void TFormIPconnect::TimerConnectTimer() {
    // A connect that has succeeded ends the wait at this tick, however many seconds remain.
    if (FormComms && FormComms->SlotConnected(CountdownSlot)) ConnectCountdown = 0;
    // Zero or a negative setting closes at once rather than never.
    if (ConnectCountdown <= 0) {
        ConnectCountdown = 0;
        FormClose();
        done(QDialog::Accepted);
        return;
    }
    // The count drops only after the check, so a count of 2 closes on the third tick (2 to 1, 1 to
    // 0, then close) unless the slot connects first.
    ConnectCountdown -= 1;
}

// Escape and the window's close button both come through here, so they are ignored while any count
// remains.
bool TFormIPconnect::FormCloseQuery() {
    return ConnectCountdown <= 0;
}

void TFormIPconnect::FormClose() {
    TimerConnect->stop();
}

void TFormIPconnect::reject() {
    if (FormCloseQuery()) {
        FormClose();
        QDialog::reject();
    }
}

void TFormIPconnect::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    QDialog::closeEvent(event);
}
