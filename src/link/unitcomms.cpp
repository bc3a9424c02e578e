#include "link/unitcomms.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "link/linkreport.h"
#include "link/threadserverconnection.h"
#include "link/unitethernetfail.h"
#include "link/unitipconnect.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/sockets.h"
#include "platform/text.h"
#include "shell/unitfixwin.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"

TFormComms* FormComms = nullptr;

char ReplyBuffer[linkrules::ReplyBufferSize];
int ReplyLength = 0;
int ReadCount = 0;

namespace {

constexpr int BufferRoom = linkrules::ReplyBufferSize - 1;  // one byte kept for the NUL
// How long a serial flush may read, and how many receives a TCP flush makes, at most.
constexpr int SerialFlushLimitMs = 4 * platform::SerialReadBoundMs;
constexpr int EthernetFlushPasses = 4;

std::string Setting(QLineEdit* TFormSettings::*edit) {
    return FormSettings && FormSettings->*edit ? StdL1((FormSettings->*edit)->text())
                                               : std::string();
}

using linkreport::IoError;
using linkreport::IoInfo;
using linkreport::Log;
using linkreport::LogBoth;
using linkreport::Report;
using linkreport::Status;

void SetConnectButtonsEnabled(bool on) {
    if (!FormKVR) return;
    if (FormKVR->BitBtnConnectEthernet) FormKVR->BitBtnConnectEthernet->setEnabled(on);
    if (FormKVR->BitBtnEditDone) FormKVR->BitBtnEditDone->setEnabled(on);
}

bool LogAllIO() {
    return FormIOLog && FormIOLog->CheckBoxLogIO->isChecked();
}
void IoReply(const std::string& s) {
    if (FormIOLog) FormIOLog->AddReply(s);
}
void LogSocketError() {
    if (FormLog) FormLog->LogSocketError(platform::SocketLastError());
}
// Waits up to ms for bytes on sock. The bound stands for a sleep that ends early, so it runs on
// the same (possibly scaled) clock as the sleeps. 1 readable, 0 nothing, -1 a fault.
int WaitReadable(int sock, int ms) {
    return platform::SocketWaitReadable(sock, int(std::lround(ms * platform::TimeScale())));
}
// WaitReadable that a termination request ends at once: it looks for one every 20 ms of real
// time.
int WaitReadableUnlessEnding(int sock, int ms) {
    const int64_t end = platform::TickCount() + ms;
    for (;;) {
        const int64_t slice = std::max<int64_t>(1, std::llround(20 / platform::TimeScale()));
        const int64_t left = std::max<int64_t>(0, end - platform::TickCount());
        const int ready = WaitReadable(sock, int(std::min(left, slice)));
        if (ready != 0 || left <= slice || platform::EndRequested()) return ready;
    }
}
bool InPool(int i) {
    return i >= 0 && i < LinkSlotCount;
}

// The reply as text lines for a memo: CR LF, CR and LF each end a line.
QString MemoText(const std::string& reply) {
    std::string t;
    for (size_t i = 0; i < reply.size(); ++i) {
        if (reply[i] == '\r') {
            t += '\n';
            if (i + 1 < reply.size() && reply[i + 1] == '\n') ++i;
        } else {
            t += reply[i];
        }
    }
    return L1(t);
}

// The exchange blocks the window for up to minutes: the wait cursor and the status text the
// caller set are shown before it, and the cursor is restored on every way out.
class BusyExchange {
public:
    BusyExchange() {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (FormKVR && FormKVR->StatusBarMain) FormKVR->StatusBarMain->repaint();
    }
    ~BusyExchange() { Release(); }
    BusyExchange(const BusyExchange&) = delete;
    BusyExchange& operator=(const BusyExchange&) = delete;
    // Ends the wait early, before a box the user must answer.
    void Release() {
        if (active_) QApplication::restoreOverrideCursor();
        active_ = false;
    }

private:
    bool active_ = true;
};

}  // namespace

TFormComms::TFormComms(QWidget* parent) : QDialog(parent) {
    FormComms = this;  // created with the main window: its global is set first
    setWindowTitle("FormComms");
    resize(400, 300);
    LabelIPaddress = new QLabel(this);
    LabelEthernetPort = new QLabel(this);
    LabelIPaddress->setTextFormat(Qt::PlainText);
    LabelEthernetPort->setTextFormat(Qt::PlainText);
    LabelIPaddress->hide();
    LabelEthernetPort->hide();
    if (FormFixWin) FormFixWin->FixForm(this);
    serialShare_.fill(-1);
    socketShare_.fill(-1);
    FormCreate();
}

TFormComms::~TFormComms() {
    FormDestroy();
    // A connect still running is told to give up; no thread outlives the pool.
    for (auto& t : connectThreads_) t->Terminate();
    connectThreads_.clear();
}

void TFormComms::FormCreate() {
    if (!platform::SocketsStartup()) {
        const std::string s = "WSAStartup failure. See log.";
        Status(s);
        LogBoth(s, "ERROR");
        LogSocketError();
        platform::Prompt().MessageBox("Windows Networking Environment not available.", "Error.",
                                      platform::MsgIcon::Error, platform::MbOk);
    } else {
        Report("WSAStartup success.", "INFORMATION");
    }
    for (int i = 0; i < LinkSlotCount; ++i) ResetSocketSlot(i);
    for (int i = 0; i < LinkSlotCount; ++i) ResetSerialSlot(i);
}

void TFormComms::FormDestroy() {
    for (SerialPortSlot& s : SerialSlots)
        if (s.Handle != 0 || s.Port.IsOpen()) {
            s.Port.Close();
            s.Handle = 0;
        }
}

void TFormComms::ResetSerialSlot(int i) {
    if (!InPool(i)) return;
    SerialPortSlot& s = SerialSlots[i];
    s.Open = false;
    s.PortName.clear();
    s.Handle = 0;
    s.Users = 0;
}

void TFormComms::ResetSocketSlot(int i) {
    if (!InPool(i)) return;
    SocketSlot& s = SocketSlots[i];
    s.Connected = false;
    s.IPAddress.clear();
    s.Port.clear();
    s.Socket = -1;
    s.Users = 0;
    s.Attempt.reset();
}

display* TFormComms::Current() {
    if (!FormKVR) return nullptr;
    int i = FormKVR->SelectedDisplay;
    return i >= 0 && i < MaxDisplays ? &FormKVR->Displays[size_t(i)] : nullptr;
}

int TFormComms::ShareOf(const std::array<int, MaxDisplays>& shares, const display& d,
                        int slot) const {
    // The slot stored in the display counts only while the display still holds its share: after
    // a release the slot may already serve another port.
    if (!FormKVR || !InPool(slot)) return -1;
    const ptrdiff_t k = &d - FormKVR->Displays.data();
    return k >= 0 && k < MaxDisplays && shares[size_t(k)] == slot ? slot : -1;
}

SerialPortSlot* TFormComms::SerialOf(const display& d) {
    const int i = ShareOf(serialShare_, d, d.SerialSlot);
    return i >= 0 ? &SerialSlots[size_t(i)] : nullptr;
}

int TFormComms::SocketOf(const display& d) const {
    const int i = ShareOf(socketShare_, d, d.SocketSlot);
    return i >= 0 ? SocketSlots[size_t(i)].Socket : -1;
}

std::string TFormComms::SocketPrefix() const {
    return "Socket:" + SocketText + "/" + ConnectIP + "/" + ConnectPort;
}

bool TFormComms::OpenSerial(const std::string& port, const std::string& baud) {
    display* d = Current();
    if (!d) return false;
    // A display moving to another port or speed gives up the share it still holds first, or
    // the old port would stay open for good.
    const int held = serialShare_[size_t(FormKVR->SelectedDisplay)];
    if (held >= 0 &&
        (SerialSlots[size_t(held)].PortName != port || SerialSlots[size_t(held)].Baud != baud))
        CloseSerialOf(FormKVR->SelectedDisplay, std::string(SerialSlots[size_t(held)].PortName));
    if (port.empty()) {
        // No port is no link; an empty name would otherwise "share" a free slot.
        const std::string t = "No serial port set for this display. Cannot connect.";
        Status(t);
        LogBoth(t, "ERROR");
        return false;
    }
    for (int i = 0; i < LinkSlotCount; ++i) {
        SerialPortSlot& s = SerialSlots[size_t(i)];
        // A free slot serves no port, whatever name or speed it last had.
        if (!s.Open || s.PortName != port) continue;
        if (s.Baud != baud) {
            const std::string t =
                "Port in use @ " + baud + "bps. Cannot share port at a different speed.";
            Status(t);
            LogBoth(t, "ERROR");
            return false;
        }
        // A display that holds this port already is not counted twice.
        if (serialShare_[size_t(FormKVR->SelectedDisplay)] != i) {
            s.Users += 1;
            serialShare_[size_t(FormKVR->SelectedDisplay)] = i;
        }
        Report("Port " + port + " already open. User count: " + std::to_string(s.Users),
               "INFORMATION");
        d->SerialSlot = i;
        return true;
    }
    int free = -1;
    for (int i = 0; i < LinkSlotCount && free < 0; ++i)
        if (!SerialSlots[size_t(i)].Open && SerialSlots[size_t(i)].Handle == 0) free = i;
    if (free < 0) {
        Status("All serial ports used.");
        LogBoth("All serial ports used.", "ERROR");
        return false;
    }
    SerialPortSlot& s = SerialSlots[size_t(free)];
    s.Open = false;
    if (!s.Port.Open(port)) {
        const std::string t = "Failed to open serial port " + port +
                              " (Invalid Handle) Error: " + std::to_string(s.Port.LastError()) +
                              ".";
        Status(t);
        LogBoth(t, "ERROR");
        s.Handle = 0;
        return false;
    }
    if (!s.Port.Configure(baud)) {
        // The port is of no use at this speed: close it and leave the slot free.
        const std::string t = "Set CommState Error: " + std::to_string(s.Port.LastError());
        s.Port.Close();
        ResetSerialSlot(free);
        Status(t);
        LogBoth(t, "ERROR");
        return false;
    }
    s.Handle = s.Port.Handle();
    s.PortName = port;
    s.Baud = baud;
    s.Users = 1;
    s.Open = true;
    d->SerialSlot = free;
    serialShare_[size_t(FormKVR->SelectedDisplay)] = free;
    return true;
}

void TFormComms::CloseSerial(const std::string& port) {
    if (FormKVR) CloseSerialOf(FormKVR->SelectedDisplay, port);
}

void TFormComms::CloseSerialOf(int displaySlot, const std::string& port) {
    int i = displaySlot >= 0 && displaySlot < MaxDisplays ? serialShare_[size_t(displaySlot)] : -1;
    if (!InPool(i) || !SerialSlots[size_t(i)].Open) {
        LogBoth("Unconnected Serial port found in connected list.", "ERROR");
        return;
    }
    serialShare_[size_t(displaySlot)] = -1;
    SerialPortSlot& s = SerialSlots[size_t(i)];
    s.Users -= 1;
    std::string t;
    if (s.Users > 0) {
        t = "Port " + port + " still open. User count: " + std::to_string(s.Users);
    } else {
        s.Port.Close();
        ResetSerialSlot(i);
        t = "Port " + port + " closed.";
    }
    Status(t);
    LogBoth(t, "INFORMATION");
}

bool TFormComms::OpenEthernet(const std::string& ip, const std::string& port) {
    ConnectIP = ip;
    ConnectPort = port;
    display* d = Current();
    if (!d) return false;
    const size_t me = size_t(FormKVR->SelectedDisplay);
    ReapConnectThreads();
    const int held = socketShare_[me];
    if (held >= 0 &&
        (SocketSlots[size_t(held)].IPAddress != ip || SocketSlots[size_t(held)].Port != port))
        CloseEthernetOf(int(me));
    for (int i = 0; i < LinkSlotCount; ++i) {
        SocketSlot& s = SocketSlots[size_t(i)];
        if (s.IPAddress != ip) continue;
        if (s.Port != port) break;  // the first slot with this address decides
        // The count shown is the one before this display joins.
        const std::string t = "IP address " + ip + " port " + port +
                              " already open. User count: " + std::to_string(s.Users);
        Status(t);
        Log("INFORMATION", t);
        if (socketShare_[me] != i) {
            s.Users += 1;
            socketShare_[me] = i;
        }
        d->SocketSlot = i;
        return true;
    }
    int slot = -1;
    for (int i = 0; i < LinkSlotCount && slot < 0; ++i)
        if (!SocketSlots[size_t(i)].Connected && SocketSlots[size_t(i)].IPAddress.empty() &&
            !SocketSlots[size_t(i)].Attempt)
            slot = i;
    if (slot < 0) {
        Status("All Ethernet ports used.");
        Log("INFORMATION", "All Ethernet ports used.");
        return false;
    }
    SocketSlot& s = SocketSlots[size_t(slot)];
    int sock = platform::SocketCreate();
    if (sock < 0) {
        platform::Prompt().MessageBox("Failed to create a Windows Socket.", "Windows System Error.",
                                      platform::MsgIcon::Error, platform::MbOk);
        const std::string t = "Connect failed - Failed to create a Windows Socket. See log.";
        Status(t);
        LogBoth(t, "ERROR");
        LogSocketError();
        return false;
    }
    s.Socket = sock;
    LogBoth("Windows Socket " + std::to_string(sock) + " created.", "INFORMATION");
    SocketText = std::to_string(sock);
    ConnectingSlot = slot;

    const std::string timeoutText = Setting(&TFormSettings::EditIPtimeoutSecs);
    ServerCnxInputs in;
    in.Slot = slot;
    in.IP = StdL1(LabelIPaddress->text());
    in.Port = StdL1(LabelEthernetPort->text());
    in.Socket = sock;
    in.TimeoutText = timeoutText;
    in.MailboxDelayMs = FormLog ? FormLog->MailboxDelay : 70;
    in.Attempt = std::make_shared<ConnectAttempt>();
    s.Attempt = in.Attempt;
    std::shared_ptr<ConnectAttempt> attempt = in.Attempt;
    connectThreads_.push_back(std::make_unique<ServerCnx>(std::move(in), false));

    const int n = linkrules::EthernetTimeoutSecs(timeoutText, 3);
    // No second connect or edit of the display may start while this one is awaited.
    SetConnectButtonsEnabled(false);
    if (!FormKVR->QuickValidateMode) {
        if (FormIPconnect) platform::Prompt().ExecModal(FormIPconnect);
    } else {
        // No countdown: wait for the thread's answer, at most as long as the countdown would.
        const int64_t until = platform::TickCount() + int64_t(std::max(n, 1) + 1) * 1000;
        // A termination request gives the connect up at once, as the countdown's end does.
        while (attempt->Current() == ConnectAttempt::Pending && platform::TickCount() < until &&
               !platform::EndRequested())
            platform::Sleep(10);
    }
    SetConnectButtonsEnabled(true);
    // Whatever the thread has not decided by now is given up; it closes its own socket.
    attempt->Settle(ConnectAttempt::Abandoned);
    if (attempt->Current() == ConnectAttempt::Succeeded) {
        s.Attempt.reset();
        s.Connected = true;
        s.Users = 1;
        s.IPAddress = d->IPAddress;
        s.Port = d->IPPort;
        d->SocketSlot = slot;
        socketShare_[me] = slot;
        Report("Successfully connected to the Ethernet device in the Display at " + s.IPAddress +
                   "/" + s.Port + ".",
               "INFORMATION");
        return true;
    }
    ResetSocketSlot(slot);
    Report("Failed to connect to the Display at " + StdL1(LabelIPaddress->text()) + "/" +
               StdL1(LabelEthernetPort->text()) + " within " + std::to_string(n) + " seconds.",
           "ERROR");
    if (!FormKVR->QuickValidateMode && FormEthernetFail)
        platform::Prompt().ExecModal(FormEthernetFail);
    return false;
}

void TFormComms::ReapConnectThreads() {
    std::erase_if(connectThreads_,
                  [](const std::unique_ptr<ServerCnx>& t) { return t->Finished(); });
}

bool TFormComms::SlotConnected(int i) const {
    if (!InPool(i)) return false;
    const SocketSlot& s = SocketSlots[size_t(i)];
    return s.Connected || (s.Attempt && s.Attempt->Current() == ConnectAttempt::Succeeded);
}

void TFormComms::CloseEthernet(int displaySlot) {
    if (displaySlot < 0 && FormKVR) displaySlot = FormKVR->SelectedDisplay;
    CloseEthernetOf(displaySlot);
}

void TFormComms::CloseEthernetOf(int displaySlot) {
    int i = displaySlot >= 0 && displaySlot < MaxDisplays ? socketShare_[size_t(displaySlot)] : -1;
    if (!InPool(i) || !SocketSlots[size_t(i)].Connected) {
        LogBoth("Unconnected Ethernet port found in connected list.", "ERROR");
        return;
    }
    socketShare_[size_t(displaySlot)] = -1;
    SocketSlot& s = SocketSlots[size_t(i)];
    s.Users -= 1;
    if (s.Users > 0) return;
    if (s.Socket != -1) {
        const std::string handle = std::to_string(s.Socket);
        if (platform::SocketShutdown(s.Socket)) {
            Report("Socket " + handle + " shutdown.", "INFORMATION");
        } else {
            Report("Socket shutdown error. See log.", "ERROR");
            LogSocketError();
        }
        // What the display still sent is read off and shown, not left in the socket.
        if (platform::SocketBytesWaiting(s.Socket) > 0) {
            static char drain[linkrules::ReplyBufferSize];
            for (;;) {
                int n = platform::SocketRecv(s.Socket, drain, sizeof drain - 1);
                if (n <= 0) break;
                drain[n] = '\0';
                if (LogAllIO()) {
                    IoInfo("Returned Data:");
                    IoReply(std::string(drain, size_t(n)));
                }
            }
        }
        if (platform::SocketClose(s.Socket)) {
            LogBoth("Socket " + handle + " closed.", "INFORMATION");
            Report(
                "Successfully disconnected from the Display on " + s.IPAddress + "/" + s.Port + ".",
                "INFORMATION");
        } else {
            Report("Disconnection from Display failed (Close failure). See log.", "ERROR");
            LogSocketError();
        }
        s.Socket = -1;
    }
    ResetSocketSlot(i);
    const display& d = FormKVR->Displays[size_t(displaySlot)];
    LogBoth("Port " + d.IPAddress + "/" + d.IPPort + " closed.", "INFORMATION");
}

void TFormComms::ReleaseDisplayLink(int displaySlot) {
    if (!FormKVR || displaySlot < 0 || displaySlot >= MaxDisplays) return;
    display& d = FormKVR->Displays[size_t(displaySlot)];
    if (serialShare_[size_t(displaySlot)] >= 0) CloseSerialOf(displaySlot, d.SerialPort);
    if (socketShare_[size_t(displaySlot)] >= 0) CloseEthernetOf(displaySlot);
    d.Connected = false;
}

bool TFormComms::HoldsSerialShare(int displaySlot) const {
    return displaySlot >= 0 && displaySlot < MaxDisplays && serialShare_[size_t(displaySlot)] >= 0;
}

bool TFormComms::HoldsSocketShare(int displaySlot) const {
    return displaySlot >= 0 && displaySlot < MaxDisplays && socketShare_[size_t(displaySlot)] >= 0;
}

bool TFormComms::CheckUniqueConnection() {
    display* d = Current();
    if (!d || !d->HasAddress) return false;
    const int me = FormKVR->SelectedDisplay;
    for (int j = 0; j <= FormKVR->HighestDisplay && j < MaxDisplays; ++j) {
        if (j == me) continue;
        const display& o = FormKVR->Displays[size_t(j)];
        std::string text;
        if (!d->IsSerial) {
            if (!o.IPAddress.empty() && o.IPAddress == d->IPAddress && o.IPPort == d->IPPort &&
                o.Address == d->Address)
                text = "Not a unique connection. " + o.IPAddress + "/" + o.IPPort +
                       " and address " + o.Address + " used by another display.";
        } else if (!o.SerialPort.empty() && o.SerialPort == d->SerialPort &&
                   o.Address == d->Address) {
            text = "Not a unique connection. " + o.SerialPort + " and address " + o.Address +
                   " used by another display.";
        }
        if (!text.empty()) {
            platform::Prompt().MessageBox(text, "Warning", platform::MsgIcon::Warning,
                                          platform::MbOk);
            return false;
        }
    }
    return true;
}

bool TFormComms::HoldsLink(int displaySlot) {
    if (!FormKVR || displaySlot < 0 || displaySlot >= MaxDisplays) return false;
    return LinkOpen(FormKVR->Displays[size_t(displaySlot)]);
}

bool TFormComms::LinkOpen(const display& d) {
    if (!d.IsSerial) return SocketOf(d) >= 0;
    const SerialPortSlot* s = SerialOf(d);
    return s && s->Handle != 0;
}

std::string TFormComms::LinkName(const display& d) {
    const SerialPortSlot* ps = SerialOf(d);
    return d.IsSerial ? (ps ? ps->PortName : std::string()) : StdL1(LabelIPaddress->text());
}

bool TFormComms::SendCommand(bool waitReply, QPlainTextEdit* memo, const char* command,
                             std::string* reply) {
    written_ = false;
    portLost_ = false;
    display* d = Current();
    if (!d || !command) return false;
    BusyExchange busy;
    // A device gone under the transaction ends it at once: no further read or write can reach it.
    auto lost = [&] {
        if (!portLost_) return false;
        busy.Release();
        PortLost(*d);
        return true;
    };
    std::fill(ReplyBuffer, ReplyBuffer + 256, '\0');
    if (d->IsSerial)
        FlushSerial();
    else
        FlushEthernet();
    if (lost()) return false;
    if (!Send(command)) {
        lost();
        return false;
    }
    written_ = true;
    Log("TRANSMITION", command);
    if (!waitReply) return true;

    linkrules::ReadSettings rs;
    rs.ipAttempts = Setting(&TFormSettings::EditIPreadAttempts);
    rs.ipDelay = Setting(&TFormSettings::EditIPreadDelay);
    rs.quickAttempts = Setting(&TFormSettings::EditQSerialReadAttempts);
    rs.quickDelay = Setting(&TFormSettings::EditQSerialReadDelay);
    rs.generalAttempts = Setting(&TFormSettings::EditSerialReadAttempts);
    rs.generalDelay = Setting(&TFormSettings::EditSerialReadDelay);
    const linkrules::ReadPlan plan =
        linkrules::ChooseReadPlan(!d->IsSerial, FormKVR->QuickValidateMode, rs);

    ReplyLength = 0;
    linkrules::ReplyWait wait(plan.attempts, FormKVR->LoaderModeActive);
    for (;;) {
        if (plan.delayMs > 0) {
            // A socket is waited on, not slept on: the pass ends as soon as the reply's bytes
            // are there, and a silent display still costs the whole delay.
            const int sock = d->IsSerial ? -1 : SocketOf(*d);
            if (sock >= 0)
                WaitReadableUnlessEnding(sock, plan.delayMs);
            else
                platform::SleepUnlessEnding(plan.delayMs);
        }
        // The program is ending: the wait ends now, as a failure that is no time-out of the
        // display (no box, the link kept); the way out still sends a loader its return.
        if (platform::EndRequested()) {
            LogBoth("Program ending: no longer waiting for a reply from " + LinkName(*d) + ".",
                    "INFORMATION");
            return false;
        }
        if (!ReadReply()) {
            lost();
            return false;
        }
        if (ReadCount > 0) {
            // Terminators before any byte of the reply end an earlier one; taken for a reply of
            // their own, they would shift every later answer down by one question.
            if (ReplyLength == 0)
                ReadCount = linkrules::DropStaleTerminators(ReplyBuffer, ReadCount);
            ReplyLength += ReadCount;
            ReplyBuffer[ReplyLength] = '\0';
        }
        linkrules::ReplyWait::Outcome o = wait.AfterRead(ReplyBuffer, ReplyLength, ReadCount);
        if (wait.TakeDelayNotice())
            Log("INFORMATION", "Unexpected delay in communication (t2). Please wait. ");
        if (o == linkrules::ReplyWait::More) continue;
        if (o == linkrules::ReplyWait::TimedOut) {
            busy.Release();
            TimeOut(*d);
            return false;
        }
        break;
    }

    const std::string t = std::to_string(ReplyLength) + " bytes received from " + LinkName(*d);
    Status(t);
    LogBoth(t, "INFORMATION");
    ReplyBuffer[ReplyLength] = '\0';
    const std::string text(ReplyBuffer);
    Log("REPLY", text);
    if (memo) {
        memo->clear();
        memo->setPlainText(MemoText(text));
    }
    if (reply) *reply = text;
    return true;
}

void TFormComms::DropDisplay(display& d, bool linkWorks, const std::string& status,
                             const std::string& text, const std::string& advice) {
    // The display's share of its link goes with the connection, serial or not, so a port is
    // not left open at a speed nobody uses; an upload keeps a working one for its return.
    if (!linkWorks || FormKVR->SelectedDisplay != KeepLinkOnTimeOut)
        ReleaseDisplayLink(FormKVR->SelectedDisplay);
    d.Connected = false;
    // Set after the release, whose own reports would otherwise replace it.
    Status(status);
    FormKVR->CloseDialogs();
    FormKVR->RedrawAllDisplays();
    LogBoth(text, "ERROR");
    platform::Prompt().MessageBox(text + advice, "Warning", platform::MsgIcon::Warning,
                                  platform::MbOk);
}

void TFormComms::TimeOut(display& d) {
    const std::string name = LinkName(d);
    DropDisplay(d, true, "Timed-out waiting for a reply from " + name,
                "Disconnecting from " + name + " as it has not replied.",
                "\nIf address, port and speed are correct the display may have timed-out or may "
                "be in Loader mode. \n\nPlease reconnect and try again or recover display.");
}

void TFormComms::PortLost(display& d) {
    const std::string name = LinkName(d);
    DropDisplay(d, false, "Serial port " + name + " has failed.",
                "Disconnecting from " + name + " as its serial port has failed.",
                "\nThe serial device may have been unplugged or switched off. \n\nPlease check "
                "the cable and the adapter, then reconnect.");
}

bool TFormComms::Send(const char* command) {
    display* d = Current();
    if (!d || !command) return false;
    if (!LinkOpen(*d)) {
        // A released or never opened link: nothing may be reported as sent.
        const std::string t = "No open link to display " + d->Address + ": command not sent.";
        Status(t);
        LogBoth(t, "ERROR");
        return false;
    }
    const size_t len = std::strlen(command);
    if (d->IsSerial) {
        SerialPortSlot* s = SerialOf(*d);
        for (size_t i = 0; i <= len; ++i)
            if (!s->Port.TransmitByte(command[i])) {
                const std::string t = "Serial Transmission Error: " + s->PortName;
                Status(t);
                LogBoth(t, "ERROR");
                portLost_ = s->Port.Gone();
                return false;
            }
        const std::string t = s->PortName + " Sent " + std::to_string(len + 1) + " bytes.";
        Log("SEND_INFORMATION", t);
        IoInfo(t);
    } else {
        const int n = platform::SocketSend(SocketOf(*d), command, len + 1);
        if (n < 0) {
            const bool timedOut = platform::SocketLastError() == platform::WsaTimedOut;
            const std::string t =
                SocketPrefix() + (timedOut ? " Send timed-out." : " Send failed. See log.");
            Log("SEND_ERROR", t);
            IoInfo(t);
            if (!timedOut) LogSocketError();
            return false;
        }
        const std::string t = SocketPrefix() + " Sent " + std::to_string(n) + " bytes.";
        Log("SEND_INFORMATION", t);
        IoInfo(t);
    }
    if (LogAllIO()) {
        IoInfo("Transmitted Data:");
        if (FormIOLog) FormIOLog->AddCommand(command);
    }
    return true;
}

bool TFormComms::ReadReply() {
    display* d = Current();
    if (!d) return false;
    const int room = std::max(0, BufferRoom - ReplyLength);
    if (d->IsSerial) {
        auto delay = linkrules::DelayMs(Setting(&TFormSettings::EditSerialReadDelay));
        if (!delay) return false;
        if (*delay > 0) platform::SleepUnlessEnding(*delay);
        SerialPortSlot* s = SerialOf(*d);
        int n = 0;
        if (s && s->Handle != 0 && room > 0)
            n = s->Port.Read(ReplyBuffer + ReplyLength, size_t(room));
        if (n < 0 && s->Port.Gone()) {
            const std::string t = "Serial read failed on " + s->PortName + ".";
            Log("READ_ERROR", t);
            IoError(t);
            portLost_ = true;
            ReadCount = 0;
            return false;
        }
        n = std::max(0, n);
        ReadCount = n;
        ReplyBuffer[ReplyLength + n] = '\0';
        if (n > 0 && LogAllIO()) IoReply(std::string(ReplyBuffer + ReplyLength, size_t(n)));
        return true;
    }
    const int sock = SocketOf(*d);
    int got = 0;
    for (;;) {
        auto delay = linkrules::DelayMs(Setting(&TFormSettings::EditIPreadDelay));
        int waiting = -1;
        if (delay) {
            if (sock < 0) {
                platform::SetSocketLastError(platform::WsaNotSocket);
            } else {
                // Waits for the first bytes up to the delay; after them, takes only what has
                // arrived: whether the reply is complete is the transaction's question.
                const int ready = WaitReadableUnlessEnding(sock, got == 0 ? *delay : 0);
                waiting = ready <= 0 ? ready : platform::SocketBytesWaiting(sock);
            }
        }
        int n = 0;
        if (waiting > 0 && room - got > 0)
            n = platform::SocketRecv(sock, ReplyBuffer + ReplyLength + got, size_t(room - got));
        if (waiting < 0 || n < 0) {
            const std::string t = SocketPrefix() + " Receive failed. See log.";
            Log("READ_ERROR", t);
            IoInfo(t);
            LogSocketError();
            ReadCount = got;
            return false;
        }
        if (n == 0) break;
        got += n;
        ReplyBuffer[ReplyLength + got] = '\0';
        if (LogAllIO()) IoReply(std::string(ReplyBuffer + ReplyLength, size_t(got)));
    }
    ReadCount = got;
    return true;
}

bool TFormComms::FlushSerial() {
    display* d = Current();
    SerialPortSlot* s = d ? SerialOf(*d) : nullptr;
    if (!s || s->Handle == 0) return true;
    // Reads until a read's whole bound passes in silence: the tail of a late answer still on its
    // way is stale too, and taken for the next command's reply if it is not read off here. A
    // line that never falls silent is left after a few bounds' worth (real time, as the port's
    // own bound is): what it sends after that is read with the reply.
    const int64_t end = platform::RealTickCount() + SerialFlushLimitMs;
    for (;;) {
        const int64_t left = end - platform::RealTickCount();
        if (left <= 0) break;
        const int bound = int(std::min<int64_t>(left, platform::SerialReadBoundMs));
        int n = s->Port.Read(ReplyBuffer, size_t(BufferRoom), bound);
        if (n < 0) {
            Log("FLUSH_ERROR", s->PortName + " clear failed.");
            portLost_ = s->Port.Gone();
            break;
        }
        if (n == 0) break;
    }
    return true;
}

bool TFormComms::FlushEthernet() {
    display* d = Current();
    const int sock = d ? SocketOf(*d) : -1;
    if (sock <= 0) return false;
    ReplyLength = 0;
    auto flushed = [] {
        if (ReplyLength > 0) Log("FLUSH_DATA", std::string(ReplyBuffer, size_t(ReplyLength)));
        ReplyLength = 0;
    };
    // A peer that sends faster than it is read never leaves the socket empty: a few receives
    // take what was stale, and what comes after them is read with the reply.
    for (int pass = 0; pass < EthernetFlushPasses; ++pass) {
        auto delay = linkrules::DelayMs(Setting(&TFormSettings::EditIPreadDelay));
        if (!delay) {
            Log("FLUSH_ERROR", SocketPrefix() + " Clear failed. See log.");
            LogSocketError();
            return false;
        }
        // Stale input is what has arrived by now: an idle link costs no wait, and each
        // exchange's own reply is waited for by its reads.
        const int ready = WaitReadable(sock, 0);
        const int waiting = ready <= 0 ? ready : platform::SocketBytesWaiting(sock);
        if (waiting == 0) return true;
        if (waiting < 0) {
            // The check itself failed: nothing was received, so nothing can have failed to be.
            Log("FLUSH_ERROR", SocketPrefix() + " Clear failed. See log.");
            LogSocketError();
            return false;
        }
        // A stale stream longer than the buffer is logged in buffer-sized pieces.
        if (ReplyLength >= BufferRoom) flushed();
        int n =
            platform::SocketRecv(sock, ReplyBuffer + ReplyLength, size_t(BufferRoom - ReplyLength));
        if (n < 0) {
            const std::string t = SocketPrefix() + " Receive failed. See log.";
            Log("FLUSH_ERROR", t);
            IoInfo(t);
            LogSocketError();
            return false;
        }
        if (n == 0) break;
        ReplyBuffer[ReplyLength + n] = '\0';
        if (LogAllIO()) {
            IoInfo("Returned Data:");
            IoReply(std::string(ReplyBuffer + ReplyLength, size_t(n)));
        }
        ReplyLength += n;
    }
    flushed();
    return true;
}
