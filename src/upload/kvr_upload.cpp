// The main window's firmware upload to the selected display: the firmware panel, the loader
// entry, the 500 ms upload and burn sequence around the transfer thread, the return to the
// application, and the recovery of a display left in its loader.
#include <QCoreApplication>
#include <QMenuBar>
#include <QPainter>
#include <algorithm>
#include <stdexcept>

#include "link/linkreport.h"
#include "link/linkrules.h"
#include "link/threadserverconnection.h"
#include "link/unitcomms.h"
#include "link/unitquery.h"
#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/sockets.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "shell/timage.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "upload/loaderprotocol.h"
#include "upload/modulefile.h"
#include "upload/modulenotes.h"
#include "upload/threadindividualupload.h"
#include "upload/unitactivitysummary.h"
#include "upload/unitsequencedupload.h"
#include "upload/uploadtimes.h"

using linkreport::IoError;
using linkreport::Log;
using linkreport::LogBoth;
using linkreport::Report;
using linkreport::Status;

namespace {

// Three texts per module, indexed by module number, used for the sequence's reports, the step
// caption and the check box.
struct ModuleTexts {
    const char* name;     // in the sequence's texts
    const char* caption;  // when its upload starts
    const char* box;      // the panel's check box
};
// By module number; 0 is unused.
const ModuleTexts Modules[9] = {
    {"", "", ""},
    {"Application", "Uploading application.", "Application."},
    {"Configuration", "Uploading configuration file.", "Configuration."},
    {"Default Message", "Uploading default message file.", "Default Messages."},
    {"Font1", "Uploading Font 1.", "Font 1."},
    {"Font2", "Uploading Font 2.", "Font 2."},
    {"Font3", "Uploading Font 3.", "Font 3."},
    {"Font4", "Uploading Font 4.", "Font 4."},
    {"Loader", "Uploading Loader.", "Loader."},
};

// A null field gives an empty string, so callers need not test the control.
std::string Text(QLineEdit* edit) {
    return edit ? StdL1(edit->text()) : std::string();
}
// A null box counts as not ticked.
bool Ticked(QCheckBox* box) {
    return box && box->isChecked();
}

// Draws a 16 by 16 mark on a transparent background: a green tick or a red cross. The panel shows
// one of them beside each module's box after its outcome.
QImage Mark(bool tick) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(tick ? QColor(0, 150, 0) : QColor(210, 0, 0), 2.6, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    if (tick) {
        const QPointF points[] = {{2.5, 8.5}, {6.0, 12.5}, {13.5, 3.5}};
        p.drawPolyline(points, 3);
    } else {
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    }
    return image;
}

// Sets the firmware panel's step caption.
void Caption(const std::string& s) {
    // Does nothing while the main window or its label does not exist yet.
    if (FormKVR && FormKVR->LabelUploading) FormKVR->LabelUploading->setText(L1(s));
}
// A report that also becomes the step caption.
void CaptionReport(const std::string& s, const std::string& type) {
    Caption(s);
    Report(s, type);
}

// The module is part of this upload: ticked on the panel, and the board's row has it (Font 4
// only on a PCB630 board).
bool Wanted(const TFormKVR& w, int module, int boardFamily) {
    // A negative row means this board has no row for the module, so it is never part of the
    // upload.
    if (modulefile::ModuleRow(module, boardFamily) < 0) return false;
    const QCheckBox* box = w.ModuleCheckBoxes[size_t(module)];
    // A ticked box that is disabled does not count. ShowFirmwarePanel disables the boxes of
    // modules that have no file.
    return box && box->isEnabled() && box->isChecked();
}

const char* const Details = "See Activity Summary or Log for details.";
// FinishUpload treats an upload as successful only when its end text equals this text exactly.
const std::string CompleteText =
    std::string("Upload(s) complete, returning to Application mode.\n") + Details;
const char* const NotReturned =
    "The display could not be returned to Application mode and may still be in its loader: use "
    "Recovery.";

// The final box: full success keeps the usual text; a failed or skipped module says the upload
// failed and names them; a return that was not written says the display may be in its loader.
std::string UploadEndText(const std::array<char, 9>& outcome, const std::array<bool, 9>& wanted,
                          bool returned) {
    // outcome holds 'F' for a failed module, 'O' for a burnt one and 0 for one not reached.
    std::string failed, skipped;
    int failedCount = 0;
    auto add = [](std::string& list, int m) {
        list += (list.empty() ? "" : ", ") + std::string(Modules[m].name);
    };
    for (int m = 1; m <= 8; ++m) {
        if (outcome[size_t(m)] == 'F') {
            add(failed, m);
            ++failedCount;
        } else if (wanted[size_t(m)] && outcome[size_t(m)] == 0) {
            add(skipped, m);
        }
    }
    // Every module succeeded, but the return frame was not written, so the text still warns that
    // the display may be in its loader.
    if (failed.empty() && skipped.empty())
        return returned ? CompleteText
                        : std::string("Upload(s) complete.\n") + NotReturned + "\n" + Details;
    std::string t = "Upload failed";
    t += failed.empty()
             ? "."
             : ": " + failed + (failedCount == 1 ? " module failed." : " modules failed.");
    if (!skipped.empty()) t += "\nNot attempted: " + skipped + ".";
    t += std::string("\n") + (returned ? "Returning to Application mode." : NotReturned);
    return t + "\n" + Details;
}

}  // namespace

// Builds the hidden firmware and recovery panels inside the client area and wires the 500 ms
// upload timer and the four buttons.
void TFormKVR::CreateUploadPanels() {
    auto label = [](QWidget* parent, int x, int y, int w) {
        auto* l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(x, y, w, 17);
        return l;
    };
    auto button = [](const char* caption, QWidget* parent, int x, int y, int w = 75) {
        auto* b = new QPushButton(caption, parent);
        b->setGeometry(x, y, w, 25);
        return b;
    };

    GroupBoxFirmware = new QGroupBox(" Firmware ", ClientArea);
    GroupBoxFirmware->setGeometry(20, 72, 420, 314);
    LabelDisplayDetails = label(GroupBoxFirmware, 10, 20, 400);
    const QImage tick = Mark(true), cross = Mark(false);
    for (int m = 1; m <= 8; ++m) {
        // Application, Configuration, Default Messages and Loader on the left, fonts on the right.
        const bool font = m >= loader::MainFont1 && m <= loader::MainFont4;
        // Modules 1 to 3 take rows 0 to 2 on the left and the loader takes row 3. The four fonts
        // take rows 0 to 3 at x 220, so Font 3 sits in row 2, at y 44 + 2 * 24 = 92.
        const int row = font ? m - loader::MainFont1 : m == loader::MainLoader ? 3 : m - 1;
        const int x = font ? 220 : 10, y = 44 + row * 24;
        auto* box = new QCheckBox(Modules[m].box, GroupBoxFirmware);
        box->setGeometry(x, y, 140, 20);
        ModuleCheckBoxes[size_t(m)] = box;
        // The tick and the cross share one spot beside the box. Both start hidden, and the
        // sequence shows one of them and hides the other.
        for (bool isTick : {true, false}) {
            auto* mark = new TImage(GroupBoxFirmware);
            mark->Transparent = true;
            mark->SetPicture(isTick ? tick : cross);
            mark->move(x + 150, y + 2);
            mark->hide();
            (isTick ? ModuleTicks : ModuleCrosses)[size_t(m)] = mark;
        }
    }
    // These named pointers alias the entries of ModuleCheckBoxes, so either way reaches the same
    // box.
    CheckBoxFWapp = ModuleCheckBoxes[loader::MainApplication];
    CheckBoxFWConfig = ModuleCheckBoxes[loader::MainConfiguration];
    CheckBoxFWmessage = ModuleCheckBoxes[loader::MainDefaultMessage];
    CheckBoxFWf1 = ModuleCheckBoxes[loader::MainFont1];
    CheckBoxFWf2 = ModuleCheckBoxes[loader::MainFont2];
    CheckBoxFWf3 = ModuleCheckBoxes[loader::MainFont3];
    CheckBoxFWf4 = ModuleCheckBoxes[loader::MainFont4];
    CheckBoxFWloader = ModuleCheckBoxes[loader::MainLoader];
    CheckBoxSoundOnCompletion = new QCheckBox("Sound on completion.", GroupBoxFirmware);
    CheckBoxSoundOnCompletion->setGeometry(10, 146, 200, 20);
    CheckBoxSoundOnCompletion->setChecked(true);
    // A caption naming the module and an Ethernet display's link runs past one line.
    LabelUploading = label(GroupBoxFirmware, 10, 170, 400);
    LabelUploading->setWordWrap(true);
    LabelUploading->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Tall enough for two wrapped lines; the progress bar starts just below it, at 208.
    LabelUploading->resize(400, 34);
    ProgressBarLoad = new QProgressBar(GroupBoxFirmware);
    ProgressBarLoad->setGeometry(10, 208, 400, 18);
    // LoadModule later sets the maximum to the buffer's last line index, so the bar counts lines
    // sent.
    ProgressBarLoad->setRange(0, 100);
    ProgressBarLoad->setValue(0);
    ProgressBarLoad->setTextVisible(false);
    LabelElapsed = label(GroupBoxFirmware, 10, 232, 400);
    LabelEstTime = label(GroupBoxFirmware, 10, 252, 400);
    BitBtnUpload = button("Upload", GroupBoxFirmware, 250, 279);
    ButtonFWdone = button("Done", GroupBoxFirmware, 335, 279);
    GroupBoxFirmware->hide();

    GroupBoxICE = new QGroupBox(" Recovery ", ClientArea);
    GroupBoxICE->setGeometry(20, 72, 300, 120);
    label(GroupBoxICE, 10, 26, 95)->setText("Serial number:");
    EditSerialNumber = new QLineEdit(GroupBoxICE);
    EditSerialNumber->setGeometry(110, 24, 170, 21);
    BitBtnICE = button("  Attempt Recovery", GroupBoxICE, 10, 85, 150);
    ButtonICEdone = button("Done", GroupBoxICE, 205, 85);
    GroupBoxICE->hide();

    // Each tick of this timer drives the upload and burn sequence. It is started only once Loader
    // Mode is established.
    TimerUploadBurn = new QTimer(this);
    TimerUploadBurn->setInterval(500);
    connect(TimerUploadBurn, &QTimer::timeout, this, [this] { TimerUploadBurnTimer(); });
    connect(BitBtnUpload, &QPushButton::clicked, this, [this] { BitBtnUploadClick(); });
    connect(ButtonFWdone, &QPushButton::clicked, this, [this] { ButtonFWdoneClick(); });
    connect(BitBtnICE, &QPushButton::clicked, this, [this] { BitBtnICEClick(); });
    connect(ButtonICEdone, &QPushButton::clicked, this, [this] { ButtonICEdoneClick(); });
}

std::string TFormKVR::UploadDisplayText() const {
    // While an upload is bound, its target wins over the current selection. An out-of-range slot
    // gives an empty text.
    const int slot = UploadTarget >= 0 ? UploadTarget : SelectedDisplay;
    if (slot < 0 || slot >= MaxDisplays) return "";
    const display& d = Displays[size_t(slot)];
    std::string s = d.Address;
    // The text is the address, then ":" and the name if there is one, then the serial port or the
    // IP address and port in parentheses.
    if (!d.Name.empty()) s += ":" + d.Name;
    if (d.IsSerial)
        s += " (" + d.SerialPort + ")";
    else
        s += " (" + d.IPAddress + "/" + d.IPPort + ")";
    return s;
}

void TFormKVR::ShowFirmwarePanel() {
    // The panel cannot be reopened while an upload runs.
    if (UploadBusy()) return;
    CloseDialogs();
    DialogOpen = true;
    const display* d = Selected();
    if (!d) return;
    const AvailableDisplayType* type =
        FormDefine && d->TypeIndex >= 0 && d->TypeIndex < MaxDisplayTypes
            ? &FormDefine->DisplayTypes[size_t(d->TypeIndex)]
            : nullptr;
    // A module is offered from the row its file will be taken from (ModuleFileOf).
    for (int m = 1; m <= 8; ++m) {
        const int row = modulefile::ModuleRow(m, d->BoardType);
        // A module is offered and ticked only when the display's type names a non-empty file in
        // that module's row. An unknown type offers no module.
        const bool file = type && row >= 0 && !type->ModulePath[size_t(row)].empty();
        ModuleCheckBoxes[size_t(m)]->setEnabled(file);
        ModuleCheckBoxes[size_t(m)]->setChecked(file);
    }
    // The Font 4 box is shown only for a board with a row for Font 4.
    CheckBoxFWf4->setVisible(modulefile::ModuleRow(loader::MainFont4, d->BoardType) >= 0);
    // The last upload's captions, marks and progress are cleared only when the panel is flagged
    // stale; otherwise they stay on view.
    if (FirmwarePanelStale) {
        FirmwarePanelStale = false;
        LabelUploading->clear();
        LabelElapsed->clear();
        LabelEstTime->clear();
        ProgressBarLoad->setValue(0);
        for (int m = 1; m <= 8; ++m) {
            ModuleTicks[size_t(m)]->hide();
            ModuleCrosses[size_t(m)]->hide();
        }
        LabelDisplayDetails->setText(L1(d->Address + ":" + d->Name));
    }
    PlacePanelAtIcon(GroupBoxFirmware);
    BitBtnUpload->setEnabled(true);
    GroupBoxFirmware->raise();
    GroupBoxFirmware->show();
    platform::StopSound();
}

void TFormKVR::ButtonFWdoneClick() {
    GroupBoxFirmware->hide();
    DialogOpen = false;
    platform::StopSound();
}

void TFormKVR::SetUploadLock(bool on) {
    if (on) {
        // The target is the display selected now. Every upload step then uses this slot, even if
        // the selection changes.
        UploadTarget = SelectedDisplay;
        // Nothing else may select another display or use the link until the upload ends.
        lockedControls_.clear();
        for (QObject* child : ClientArea->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            // Only controls that are enabled now are disabled and remembered, so unlocking brings
            // back just these and leaves any that were already disabled as they were.
            if (!w || w == GroupBoxFirmware || w == GroupBoxICE || !w->isEnabled()) continue;
            w->setEnabled(false);
            lockedControls_.push_back(w);
        }
        if (menuBar()) menuBar()->setEnabled(false);
    } else {
        // A link a time-out kept for the return sequence goes now, as the time-out asked.
        if (FormComms && FormComms->KeepLinkOnTimeOut >= 0) {
            const int kept = FormComms->KeepLinkOnTimeOut;
            FormComms->KeepLinkOnTimeOut = -1;
            // The kept link is released only when the display is no longer connected; a
            // reconnected display keeps it.
            if (kept < MaxDisplays && !Displays[size_t(kept)].Connected)
                FormComms->ReleaseDisplayLink(kept);
        }
        UploadTarget = -1;
        for (QWidget* w : lockedControls_)
            if (w) w->setEnabled(true);
        lockedControls_.clear();
        if (menuBar()) menuBar()->setEnabled(true);
    }
}

bool TFormKVR::UploadCommand(bool waitReply, const std::string& frame, std::string* reply) {
    if (!FormComms) return false;
    // The transaction talks to the selected display: the upload's own, whatever else happens.
    const int before = SelectedDisplay;
    // SendCommand talks to the selected display, so the selection is switched to the target for
    // this one call and then restored.
    if (UploadTarget >= 0) SelectedDisplay = UploadTarget;
    const bool ok = FormComms->SendCommand(waitReply, nullptr, frame.c_str(), reply);
    SelectedDisplay = before;
    return ok;
}

bool TFormKVR::UploadPause(int64_t ms) {
    // The window keeps painting through the loader's long waits; input waits until after. A
    // close or termination request may still arrive and end the upload meanwhile.
    const int run = uploadRun_;
    const int64_t end = platform::TickCount() + ms;
    for (int64_t left = ms; left > 0; left = end - platform::TickCount()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!UploadGoesOn(run)) return false;
        // Each pass sleeps at most 20 ms, so a 2000 ms pause checks for events and an ending about
        // a hundred times.
        platform::Sleep(std::min<int64_t>(left, 20));
    }
    return UploadGoesOn(run);
}

bool TFormKVR::LoadModule(const std::string& path, const std::string& shownName, int module) {
    const display* d = UploadTarget >= 0 ? &Displays[size_t(UploadTarget)] : Selected();
    modulefile::ValidationSettings v;
    v.boardFamily = d ? d->BoardType : -1;
    v.skipFirmware = Ticked(FormSettings->CheckBoxSkipValidateFW);
    v.skipMessage = Ticked(FormSettings->CheckBoxSkipValidateMSG);
    v.skipFont = Ticked(FormSettings->CheckBoxSkipValidateFont);
    v.skipLoader = Ticked(FormSettings->CheckBoxSkipValidateLoader);
    // A fresh buffer: a transfer that may still hold the last one never sees it change.
    auto buffer = std::make_shared<modulefile::LineBuffer>();
    modulefile::Notes notes;
    const modulefile::LoadOutcome r =
        modulefile::LoadModule(path, shownName, module, v, *buffer, notes);
    ShowModuleNotes(notes, LabelUploading);
    // LineBuffer takes the new buffer even when loading fails, so the next transfer is handed this
    // buffer.
    LineBuffer = buffer;
    // A failed validation lets the user leave the panel with Done.
    if (r.validationFailed) ButtonFWdone->setEnabled(true);
    if (!r.loaded) return false;
    // The maximum is at least 1, so an empty buffer still gives the bar a valid range.
    ProgressBarLoad->setMaximum(std::max(1, buffer->LastLineIndex));
    return true;
}

namespace {

// The module's file and the name its success entry shows, from the display's type.
bool ModuleFileOf(const display& d, int module, std::string& path, std::string& name) {
    path.clear();
    name.clear();
    if (!FormDefine || d.TypeIndex < 0 || d.TypeIndex >= MaxDisplayTypes) return false;
    const AvailableDisplayType& t = FormDefine->DisplayTypes[size_t(d.TypeIndex)];
    // The name shown is the file opened: both from one family's row, whatever the board.
    const int row = modulefile::ModuleRow(module, d.BoardType);
    // A board without a row for the module still answers true, with an empty path and name.
    if (row < 0) return true;
    path = t.ModulePath[size_t(row)];
    name = t.ModuleFile[size_t(row)];
    return true;
}

}  // namespace

bool TFormKVR::CheckModules() {
    const display* d = Selected();
    if (!d) return false;
    std::array<bool, 9> ticked{};
    for (int m = 1; m <= 8; ++m)
        ticked[size_t(m)] =
            ModuleCheckBoxes[size_t(m)]->isEnabled() && ModuleCheckBoxes[size_t(m)]->isChecked();
    // Each ticked module's file is loaded through LoadModule as a check before anything is sent. A
    // non-zero count of failures shows the missing-module message and stops the upload.
    const int failed = modulefile::CheckModules(ticked, d->BoardType, [&](int module) {
        std::string path, name;
        ModuleFileOf(*d, module, path, name);
        return LoadModule(path, name, module);
    });
    if (failed == 0) return true;
    platform::Prompt().MessageBox(modulefile::MissingModuleMessage(failed), "Error",
                                  platform::MsgIcon::Error, platform::MbOk);
    return false;
}

void TFormKVR::BitBtnUploadClick() {
    display* d = Selected();
    if (!d || UploadBusy()) return;
    // The loader frames carry the display's serial number, so anything but 12 characters stops the
    // upload before the lock.
    if (d->SerialNumber.size() != 12) {
        platform::Prompt().MessageBox(
            "The system was unable to obtain a vaid serial number from the display.\nUploading "
            "FirmWare files will not be possible",
            "Warning", platform::MsgIcon::Warning, platform::MbOk);
        return;
    }
    // The confirmation is asked only when Application is ticked and offered; any answer but Yes
    // ends the click.
    if (Ticked(CheckBoxFWapp) && CheckBoxFWapp->isEnabled() &&
        platform::Prompt().MessageBox(
            "Please confirm that you have updated the Loader before attempting to update the "
            "Application.",
            "Warning", platform::MsgIcon::Warning,
            platform::MbYes | platform::MbNo) != platform::MbYes)
        return;
    // The checks run before the lock, so a failure here leaves every control as it was.
    if (!CheckModules()) return;

    // From here on the upload is bound to this display.
    SetUploadLock(true);
    BitBtnUpload->setEnabled(false);
    ButtonFWdone->setEnabled(false);
    for (int m = 1; m <= 8; ++m) {
        ModuleTicks[size_t(m)]->hide();
        ModuleCrosses[size_t(m)]->hide();
    }
    ModuleStep = 0;
    // The first timer tick resets the elapsed time and the progress bar before anything is read.
    RestartTiming = true;
    // No module has an outcome yet; UploadEndText later reads these slots.
    moduleOutcome_.fill(0);
    // A silent display's time-out keeps the link until the return sequence has gone out.
    if (FormComms) FormComms->KeepLinkOnTimeOut = UploadTarget;
    // After every wait (pauses, transactions, boxes) the upload may have been ended by a close.
    const int run = uploadRun_;
    // Sends the return frame without the abort frame first, then unlocks the window. If the upload
    // was ended meanwhile, the ending has already unlocked it, so nothing more is done.
    auto fail = [this, run] {
        const bool returned = ReturnToApplicationMode(false);
        if (!UploadGoesOn(run)) return;
        ButtonFWdone->setEnabled(true);
        SetUploadLock(false);
        if (!returned)
            platform::Prompt().MessageBox(std::string(NotReturned) + "\n" + Details, "Warning",
                                          platform::MsgIcon::Warning, platform::MbOk);
    };

    CaptionReport("Entering 'Loader Mode'.", "INFORMATION");
    std::string reply;
    const bool sent = UploadCommand(true, loader::EnterFrame(d->Address), &reply);
    if (!UploadGoesOn(run)) return;
    // The request counts only when it was sent and the reply acknowledges it.
    if (sent && loader::EnterAcknowledged(reply)) {
        Report("'Loader Mode' request acknowledged.", "INFORMATION");
    } else {
        CaptionReport("'Loader Mode' request failed.", "ERROR");
        fail();
        return;
    }

    CaptionReport("Waiting for 'Loader Mode'.", "INFORMATION");
    const auto boot = linkrules::TextToNumber(Text(FormSettings->EditLoaderBootDelay));
    // The boot delay is a number of seconds: "3" waits 3000 ms, a negative value waits 0, and an
    // unreadable one waits 2000 ms. An ended upload stops here.
    if (!UploadPause(boot ? std::max<long long>(0, *boot) * 1000 : 2000)) return;

    // The flag is set before the version request and cleared by ReturnToApplicationMode on every
    // way out.
    LoaderModeActive = true;
    reply.clear();
    const bool answered = UploadCommand(true, loader::VersionFrame(d->SerialNumber), &reply);
    if (!UploadGoesOn(run)) return;
    if (!answered) {
        fail();
        return;
    }
    // Characters 5 to 17 of the reply are compared, that is 13 characters from offset 4.
    const bool legacyName = reply.size() >= 17 && reply.compare(4, 13, "Legacy Loader") == 0;
    // Takes 1-based characters from `from` to `to`, both included; substr cuts the end at the
    // reply's length, and a start past the end gives an empty text.
    auto chars = [&reply](size_t from, size_t to) {  // 1-based, inclusive
        return from <= reply.size() ? reply.substr(from - 1, to - from + 1) : std::string();
    };
    bool passed = loader::MainVersionPasses(d->BoardType, reply);
    if (passed) {
        std::string version;
        if (d->BoardType == loader::BoardPcb410) {
            // From character 24 up to the one before the final CR.
            const size_t cr = reply.rfind('\r');
            // For example, a 30-character reply whose CR is at index 29 gives substr(23, 6),
            // characters 24 to 29. Without a CR at index 23 or later, the version runs to the end.
            const size_t end = cr != std::string::npos && cr >= 23 ? cr : reply.size();
            if (reply.size() >= 24) version = reply.substr(23, end - 23);
        } else {
            // Characters 19 to 32, fourteen of them, or fewer when the reply is shorter.
            version = chars(19, 32);
        }
        // The line end is no part of the text shown.
        while (!version.empty() && (version.back() == '\r' || version.back() == '\n'))
            version.pop_back();
        Status(StdL1(LabelUploading->text()) + " Loader:" + version);
        if (FormQuery) FormQuery->LabelLoaderVersion->setText(L1(version));
        CaptionReport("Loader Mode established.", "INFORMATION");
        RestartTiming = true;
        // This click ends here: the timer takes over, first resetting the timing and then starting
        // the first wanted module.
        TimerUploadBurn->start();
        return;
    }
    // Only a PCB630 board whose reply carries the legacy loader name is returned to its
    // application and gets this box. Every other failed check goes straight to the failure report
    // below.
    if (d->BoardType == loader::BoardPcb630 && legacyName) {
        ReturnToApplicationMode(false);
        if (!UploadGoesOn(run)) return;
        platform::Prompt().MessageBox(
            "Display contains a pre v2.03.0 Loader which is incompatible with this software.",
            "Invalid Loader Error.", platform::MsgIcon::Error, platform::MbOk);
        if (!UploadGoesOn(run)) return;
    }
    Caption("Loader Mode failed.");
    Status("Loader Mode failed.");
    if (FormQuery) FormQuery->LabelLoaderVersion->clear();
    Log("ERROR", "Loader Mode failed. Loader version returned: " + reply);
    IoError("Loader Mode failed. Loader version returned: " + reply);
    fail();
}

bool TFormKVR::SendLoaderCommand(int module, char kind) {
    const display* d = UploadTarget >= 0 ? &Displays[size_t(UploadTarget)] : Selected();
    if (!d) return false;
    const bool burn = kind == 'B';
    // The area name depends on the board and on the Force 410 setting, which can force the legacy
    // names.
    const std::string area = loader::AreaName(
        module, loader::Numbering::Main,
        loader::UseLegacyAreaNames(d->BoardType, Ticked(FormSettings->CheckBoxForce410)));
    const std::string frame =
        burn ? loader::BurnFrame(d->SerialNumber, area) : loader::LoadFrame(d->SerialNumber, area);
    const int run = uploadRun_;
    // A burn waits 4 s before the settings swap and 2 s after it, so its frame goes out at least 6
    // s after the call.
    if (burn && !UploadPause(4000)) return false;
    // The transaction reads these fields: a burn takes longer than any other reply. They are
    // given back on every way out, an upload ended by a close included.
    struct BurnReadSettings {
        QLineEdit* delay = nullptr;
        QLineEdit* attempts = nullptr;
        QString keptDelay, keptAttempts;
        ~BurnReadSettings() {
            if (!delay) return;
            delay->setText(keptDelay);
            attempts->setText(keptAttempts);
        }
    } swapped;
    if (burn) {
        swapped.delay = FormSettings->EditSerialReadDelay;
        swapped.attempts = FormSettings->EditSerialReadAttempts;
        swapped.keptDelay = swapped.delay->text();
        swapped.keptAttempts = swapped.attempts->text();
        swapped.delay->setText(FormSettings->EditBurnReadDelay->text());
        swapped.attempts->setText(FormSettings->EditBurnReadAttempts->text());
        if (!UploadPause(2000)) return false;
    }
    std::string reply;
    bool ok = UploadCommand(true, frame, &reply);
    if (!UploadGoesOn(run)) return false;
    // A silent or refused loader may leave nothing to show: no empty entry for it.
    if (std::any_of(reply.begin(), reply.end(), [](char c) { return (unsigned char)c > ' '; }))
        LogBoth(reply, "INFORMATION");
    // A complete reply is not yet a yes: the loader must say it expects the hex, or has burnt.
    if (ok && !(burn ? loader::BurnReplyAccepted(d->BoardType, reply)
                     : loader::LoadReplyAccepted(d->BoardType, reply))) {
        // A reply that was read but not accepted counts as a failure, the same as no reply.
        ok = false;
        CaptionReport(burn ? "Loader 'burn' command refused." : "Loader 'load' command refused.",
                      "ERROR");
    }
    if (!ok) {
        // A failed load or burn sends the abort frame before the run-app frame. Done is enabled
        // again only if the upload was not ended meanwhile.
        ReturnToApplicationMode(true);
        if (UploadGoesOn(run)) ButtonFWdone->setEnabled(true);
        return false;
    }
    Report(burn ? "Loader 'burn' command successful."
                : "Loader 'load' command successful. Waiting for data.",
           "INFORMATION");
    return true;
}

bool TFormKVR::ReturnToApplicationMode(bool abort) {
    const display* d = UploadTarget >= 0 ? &Displays[size_t(UploadTarget)] : Selected();
    const int run = uploadRun_;
    // Whatever way this ends, the transaction no longer reads loader replies.
    struct Leave {
        // Holds a reference to LoaderModeActive and clears it when the function returns, whichever
        // return is taken.
        bool& flag;
        ~Leave() { flag = false; }
    } leave{LoaderModeActive};
    // Without a 12-character serial number no frame can be built: nothing is sent and the function
    // answers true.
    if (!d || d->SerialNumber.size() != 12) return true;
    LabelElapsed->clear();
    LabelEstTime->clear();
    CaptionReport("Returning to 'Application Mode'.", "INFORMATION");
    // A frame that could not be written leaves the display in its loader: say so.
    auto unwritten = [&](const char* command) {
        if (!UploadGoesOn(run)) return false;
        CaptionReport(std::string("Unable to return the display to 'Application Mode': the '") +
                          command + "' command could not be sent. The display may still be in " +
                          "its loader.",
                      "ERROR");
        return false;
    };
    // With abort, the abort frame goes out after 2 s and the run-app frame after another 2 s.
    // Without it, only the run-app frame goes out, after 2 s.
    if (abort) {
        if (!UploadPause(2000)) return false;
        if (!UploadCommand(false, loader::AbortFrame(d->SerialNumber), nullptr))
            return unwritten("A");
    }
    if (!UploadPause(2000)) return false;
    if (!UploadCommand(false, loader::RunAppFrame(d->SerialNumber), nullptr))
        return unwritten("run app");
    // Writing the frame is enough; no reply is read. An ending during the send still answers
    // false.
    return UploadGoesOn(run);
}

bool TFormKVR::StartUploadThread() {
    // The flags are reset before any check, so a start that fails leaves TransferSucceeded false.
    TransferSucceeded = false;
    TransferActive = false;
    LinePosition = 0;
    const int slot = UploadTarget >= 0 ? UploadTarget : SelectedDisplay;
    if (slot < 0 || slot >= MaxDisplays || !FormComms || !LineBuffer) return false;
    const display& d = Displays[size_t(slot)];
    UploadThread.reset();  // the last one has ended: it is only joined here
    IndividualUploadInputs in;
    in.IsSerial = d.IsSerial;
    in.SerialNumber = d.SerialNumber;
    if (d.IsSerial) {
        // Only a port this display still holds (a time-out gives its share up).
        if (!FormComms->HoldsSerialShare(slot) || d.SerialSlot < 0 || d.SerialSlot >= LinkSlotCount)
            return false;
        SerialPortSlot& s = FormComms->SerialSlots[size_t(d.SerialSlot)];
        in.PortName = s.PortName;
        // A baud text that cannot be read becomes 0.
        in.Baud = linkrules::TextToInt(s.Baud, 0);
        in.Port = std::make_unique<platform::SerialPort>();
        // The thread gets its own duplicate of the open port's handle. A port that is not open
        // gives false.
        if (!s.Port.IsOpen() || !in.Port->Duplicate(s.Port)) return false;
        in.ReadAttemptsText = Text(FormSettings->EditSerialReadAttempts);
    } else {
        if (!FormComms->HoldsSocketShare(slot) || d.SocketSlot < 0 || d.SocketSlot >= LinkSlotCount)
            return false;
        const int sock = FormComms->SocketSlots[size_t(d.SocketSlot)].Socket;
        // The thread gets its own duplicate socket descriptor; the original number is passed too.
        in.Socket = sock < 0 ? -1 : platform::SocketDuplicate(sock);
        if (in.Socket < 0) return false;
        in.SocketNumber = sock;
        in.IPText = d.IPAddress;
        in.PortText = d.IPPort;
        in.ReadAttemptsText = Text(FormSettings->EditIPreadAttempts);
    }
    in.IPReadDelayText = Text(FormSettings->EditIPreadDelay);
    in.FastUpload = Ticked(FormSettings->CheckBoxFastLoad);
    in.Debugging = Ticked(FormSettings->CheckBoxDebugging);
    in.ThreadReplies = Ticked(FormSettings->CheckBoxThreadReplies);
    in.LogAllIO = FormIOLog && FormIOLog->CheckBoxLogIO->isChecked();
    in.Records = LineBuffer;
    // Without the log window, thread messages are posted with a delay of 70.
    const int delay = FormLog ? FormLog->MailboxDelay : 70;
    // The thread reports through these callbacks: Post sends a message and IoLine sends a line for
    // the I/O log, whose kind letter picks command, reply, error or information.
    in.Post = [delay](const std::string& t) { PostThreadMessage(t, delay); };
    in.IoLine = [](char kind, const std::string& t) {
        if (!FormIOLog) return;
        if (kind == 'c')
            FormIOLog->AddCommand(t);
        else if (kind == 'r')
            FormIOLog->AddReply(t);
        else if (kind == 'e')
            FormIOLog->AddError(t);
        else
            FormIOLog->AddInformation(t);
    };
    // ThreadRunning is set before the thread exists. The flags are handed over by reference, and
    // the timer reads them to tell when the transfer has ended.
    ThreadRunning = true;
    UploadThread = std::make_unique<IndividualUpload>(
        std::move(in),
        IndividualUploadFlags{TransferSucceeded, TransferActive, LinePosition, ThreadRunning});
    return true;
}

void TFormKVR::TimerUploadBurnTimer() {
    // A transaction of this tick may wait in a message box: the next tick must not start inside.
    if (uploadTickBusy_ || !UploadBusy()) return;
    uploadTickBusy_ = true;
    struct Busy {
        bool& flag;
        ~Busy() { flag = false; }
    } busy{uploadTickBusy_};
    const int run = uploadRun_;
    try {
        // The first tick of each module resets the start time and the bar, and sets TransferActive
        // so that later ticks watch the transfer.
        if (RestartTiming) {
            UploadStartTime = platform::TickCount();
            LabelElapsed->clear();
            LabelEstTime->setText("Calculating remaining time... ");
            ProgressBarLoad->setValue(0);
            RestartTiming = false;
            TransferActive = true;
        } else if (uploadtimes::ShowsTimes(ProgressBarLoad->value(), ProgressBarLoad->maximum())) {
            const int64_t e = (platform::TickCount() - UploadStartTime) / 1000;
            LabelElapsed->setText(L1(uploadtimes::ElapsedText(e)));
            LabelEstTime->setText(L1(uploadtimes::EstimateText(uploadtimes::RemainingSeconds(
                e, ProgressBarLoad->maximum(), ProgressBarLoad->value()))));
        }
        // The bar never goes past its maximum, whatever line position the thread reports.
        ProgressBarLoad->setValue(std::min(LinePosition.load(), ProgressBarLoad->maximum()));
        GroupBoxFirmware->repaint();
        // Nothing more happens while the thread runs, or before a transfer has been marked active.
        if (ThreadRunning || !TransferActive) return;

        const std::string target = UploadDisplayText();
        // ModuleStep is 0 until the first module starts. After that, reaching this point means the
        // current module's transfer has ended.
        if (ModuleStep > 0) {
            const std::string name = Modules[CurrentModule].name;
            // A failed transfer ends the whole upload with the abort frame; the later modules get
            // no outcome and are reported as not attempted.
            if (!TransferSucceeded) {
                moduleOutcome_[size_t(CurrentModule)] = 'F';
                ModuleCrosses[size_t(CurrentModule)]->show();
                ModuleTicks[size_t(CurrentModule)]->hide();
                Caption(name + " UPLOAD FAILURE - see log for details.");
                const std::string s = name + " module load/burn failed for " + target + ".";
                Status(s);
                LogBoth(s, "ERROR");
                FinishUpload(true);
                return;
            }
            const std::string burning = "Burning " + name + " module into " + target + ".";
            Caption(burning);
            LabelEstTime->setText(" ");
            Report(burning, "INFORMATION");
            GroupBoxFirmware->repaint();
            // The burn pauses, sends and waits inside this tick; uploadTickBusy_ keeps later ticks
            // out until it returns.
            if (!SendLoaderCommand(CurrentModule, 'B')) {
                if (!UploadGoesOn(run)) return;
                moduleOutcome_[size_t(CurrentModule)] = 'F';
                const std::string s = name + " module failed to burn into " + target + ".";
                CaptionReport(s, "ERROR");
                FinishUpload(false);
                return;
            }
            moduleOutcome_[size_t(CurrentModule)] = 'O';
            CaptionReport(name + " module burned into " + target + ".", "INFORMATION");
            ModuleTicks[size_t(CurrentModule)]->show();
            ModuleCrosses[size_t(CurrentModule)]->hide();
            {
                // The row belongs to the display burnt, whichever one is selected.
                const int before = SelectedDisplay;
                SelectedDisplay = UploadTarget;
                // The kind is the module number plus 4, so Application (1) writes column 5 and
                // Loader (8) writes column 12.
                AddActivityRow("", CurrentModule + 4);
                SelectedDisplay = before;
            }
            // The next module starts with fresh timing, and TransferActive stays false until its
            // first tick.
            RestartTiming = true;
            TransferActive = false;
            TransferSucceeded = false;
        }
        ++ModuleStep;
        // All eight module steps are done, so the upload finishes without an abort.
        if (ModuleStep > 8) {
            FinishUpload(false);
            return;
        }
        LabelElapsed->clear();
        LabelEstTime->setText("Calculating remaining time...");
        ProgressBarLoad->setValue(0);
        const display& d = Displays[size_t(UploadTarget)];
        const bool legacy =
            loader::UseLegacyAreaNames(d.BoardType, Ticked(FormSettings->CheckBoxForce410));
        // Unwanted modules are skipped. The loop returns once a module has been started, and the
        // rest follow on later ticks.
        for (; ModuleStep <= 8; ++ModuleStep) {
            const int m = ModuleStep;
            if (!Wanted(*this, m, d.BoardType)) continue;
            // Two modules never go into one loader area: the earlier one keeps it.
            if (const int keeper =
                    loader::AreaTakenBy(m, loader::Numbering::Main, legacy,
                                        [&](int k) { return Wanted(*this, k, d.BoardType); })) {
                moduleOutcome_[size_t(m)] = 'F';
                ModuleCrosses[size_t(m)]->show();
                ModuleTicks[size_t(m)]->hide();
                CaptionReport(std::string(Modules[m].name) + " module refused: the " +
                                  Modules[keeper].name + " module of this upload goes into the " +
                                  "same loader area '" +
                                  loader::AreaName(m, loader::Numbering::Main, legacy) + "'.",
                              "ERROR");
                continue;
            }
            CaptionReport(Modules[m].caption, "INFORMATION");
            CurrentModule = m;
            std::string path, name;
            ModuleFileOf(d, m, path, name);
            // A module whose file fails to load sends no loader command and starts no thread.
            if (LoadModule(path, name, m)) {
                const bool loading = SendLoaderCommand(m, 'L');
                if (!UploadGoesOn(run)) return;
                // A refused load command, or a thread that cannot start, marks the module failed
                // and ends the upload with the abort frame.
                if (!loading || !StartUploadThread()) {
                    moduleOutcome_[size_t(m)] = 'F';
                    FinishUpload(true);
                    return;
                }
            }
            if (m == loader::MainApplication) RestartTiming = true;
            return;
        }
        FinishUpload(false);
    } catch (const std::exception&) {
        if (!UploadGoesOn(run)) return;
        CaptionReport("Unspecified Load/Burn problem.", "ERROR");
        FinishUpload(false);
    }
}

void TFormKVR::FinishUpload(bool abort) {
    // A transfer still running (an ending forced from outside) is stopped before the loader
    // is told anything.
    if (UploadThread && ThreadRunning) UploadThread->Terminate();
    UploadThread.reset();
    ThreadRunning = false;
    TransferActive = false;
    const int run = uploadRun_;
    const bool returned = ReturnToApplicationMode(abort);
    if (!UploadGoesOn(run)) return;
    std::array<bool, 9> wanted{};
    for (int m = 1; m <= 8; ++m)
        wanted[size_t(m)] = Wanted(*this, m, Displays[size_t(UploadTarget)].BoardType);
    const std::string text = UploadEndText(moduleOutcome_, wanted, returned);
    // Success only when every wanted module was burnt and the return frame was written.
    const bool success = text == CompleteText;
    ButtonFWdone->setEnabled(true);
    TimerUploadBurn->stop();
    SetUploadLock(false);
    if (CheckBoxSoundOnCompletion->isChecked()) platform::PlayWave(SoundFilePath);
    // The box waits for the user, after the window has already been unlocked.
    platform::Prompt().MessageBox(
        text, success ? "Information" : "Warning",
        success ? platform::MsgIcon::Information : platform::MsgIcon::Warning, platform::MbOk);
    LabelElapsed->clear();
    LabelEstTime->clear();
    ProgressBarLoad->setValue(0);
}

void TFormKVR::StopUpload() {
    ++uploadRun_;  // a sequence still on the stack ends after its wait
    if (TimerUploadBurn) TimerUploadBurn->stop();
    if (UploadThread) UploadThread->Terminate();
    UploadThread.reset();
    ThreadRunning = false;
    TransferActive = false;
    LoaderModeActive = false;
    // The locked controls come back before the close deletes any of them.
    if (UploadBusy()) SetUploadLock(false);
    UploadTarget = -1;
}

void TFormKVR::EndIndividualUploadForClose() {
    // uploadClosing_ keeps a second close request, arriving during the return's waits, from
    // running this twice.
    if (!UploadBusy() || uploadClosing_) return;
    uploadClosing_ = true;
    // Raising the run number first makes the sequence on the stack stop after its wait.
    // ReturnToApplicationMode takes its own snapshot after the raise, so it still goes on.
    ++uploadRun_;
    if (TimerUploadBurn) TimerUploadBurn->stop();
    // The transfer stops first: the loader hears nothing but the return sequence after it.
    if (UploadThread) UploadThread->Terminate();
    UploadThread.reset();
    ThreadRunning = false;
    TransferActive = false;
    CaptionReport("Closing: the upload is stopped and the display returned to 'Application Mode'.",
                  "ERROR");
    // Sends the abort frame and then the run-app frame, waiting about 4 s in all.
    ReturnToApplicationMode(true);
    uploadClosing_ = false;
    // StopUpload unlocks the controls and clears the target.
    StopUpload();
}

void TFormKVR::BitBtnICEClick() {
    display* d = Selected();
    if (!d || UploadBusy()) return;
    const std::string serial = StdL1(EditSerialNumber->text());
    // The number must have 12 characters and start with one of the two prefixes tested here.
    if (serial.size() != 12 ||
        (serial.compare(0, 3, "91B") != 0 && serial.compare(0, 3, "AAC") != 0)) {
        platform::Prompt().MessageBox("Not a valid Serial Number.", "Warning",
                                      platform::MsgIcon::Warning, platform::MbOk);
        return;
    }
    // The typed serial number replaces the display's own, even if the link then fails to open.
    d->SerialNumber = serial;
    const int slot = SelectedDisplay;
    const bool wasConnected = d->Connected;
    bool opened = true;
    if (d->IsSerial) {
        // A serial display that is already connected keeps its open port.
        if (!d->Connected) opened = FormComms->OpenSerial(d->SerialPort, d->Baud);
    } else {
        FormComms->LabelIPaddress->setText(L1(d->IPAddress));
        FormComms->LabelEthernetPort->setText(L1(d->IPPort));
        // Only a share this display holds is given up before the new connection.
        if (FormComms->HoldsSocketShare(slot)) FormComms->CloseEthernet(slot);
        opened = FormComms->OpenEthernet(d->IPAddress, d->IPPort);
    }
    if (!opened) {
        // Without a link nothing can reach the display: say so instead of sending into nothing.
        // A display whose connection was dropped for the new one is no longer connected.
        FormComms->ReleaseDisplayLink(slot);
        RedrawAllDisplays();
        Report("Recovery failed: the link to display " + d->Address + " could not be opened.",
               "ERROR");
        return;
    }
    // The lock binds the target to this display, so the abort and run-app frames go to it.
    SetUploadLock(true);
    ReturnToApplicationMode(true);
    // No outcome is checked: the recovery only sends the return sequence, and the window is
    // unlocked either way.
    SetUploadLock(false);
    // A link opened only for the recovery is not left open behind a display shown as
    // disconnected.
    if (!wasConnected) FormComms->ReleaseDisplayLink(slot);
}

void TFormKVR::ButtonICEdoneClick() {
    GroupBoxICE->hide();
    DialogOpen = false;
}

void TFormKVR::SequentialUpload1Click() {
    QuickValidateMode = false;
    // Any open panel is closed first.
    if (DialogOpen) CloseDialogs();
    // The sequenced upload opens only when there is at least one display: HighestDisplay above 0
    // or an icon in slot 0.
    if (HighestDisplay > 0 || Displays[0].Icon) platform::Prompt().ExecModal(FormSequencedUpload);
}

void TFormKVR::ActivitySummary1Click() {
    // Opens the activity summary as a modal window.
    platform::Prompt().ExecModal(FormActivity);
}
