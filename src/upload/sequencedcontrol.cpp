// The sequenced upload's control tick: every queue advances by at most one step per tick. Loader
// commands and transfers run on their own threads; the tick starts them and reads their results
// only after their busy or done flag has dropped.
#include <QDateTime>

#include "link/linkrules.h"
#include "locations/displaytypes.h"
#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "platform/digits.h"
#include "platform/sockets.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "upload/loaderprotocol.h"
#include "upload/unitsequencedupload.h"

using namespace sqgrid;

namespace {

// Indexed by ModuleColumn - FirstModuleColumn. The leading blank lets a text follow an action word
// ("Uploading" + " Loader module."), and RefuseSharedArea strips that blank and the trailing full
// stop.
const char* const kModuleText[] = {
    " Loader module.", " Application module.", " Configuration module.", " Message module.",
    " Font 1 module.", " Font 2 module.",      " Font 3 module.",        " Font 4 module."};

// A settings field bounded into lo..hi, as the individual upload bounds it, before any arithmetic
// on it; the fallback when it is empty or no number.
int BoundedField(const QLineEdit* edit, int fallback, int lo, int hi) {
    // A missing field answers the fallback as it is, without bounding it.
    if (!edit) return fallback;
    return linkrules::TextToBounded(edit->text().toStdString(), fallback, lo, hi);
}

// A delay setting in seconds, as milliseconds.
int SecondsFieldMs(const QLineEdit* edit, int fallbackSecs) {
    // Bounding to MaxDelayMs / 1000 seconds before multiplying keeps the result within MaxDelayMs;
    // e.g. a field of 30 gives 30000.
    return BoundedField(edit, fallbackSecs, 0, linkrules::MaxDelayMs / 1000) * 1000;
}

// The read settings of a queue thread: the serial ones for a COM port, the Ethernet ones for a
// socket; a field that is empty or no number leaves 32 attempts and 250 ms.
void ReadSettings(bool serial, int& attempts, int& delay, int& ipDelay) {
    // The defaults are set before the settings form is checked, so every output is defined even
    // without it.
    attempts = 32;
    delay = ipDelay = 250;
    if (!FormSettings) return;
    attempts = BoundedField(
        serial ? FormSettings->EditSerialReadAttempts : FormSettings->EditIPreadAttempts, 32, 0,
        linkrules::MaxReadAttempts);
    delay = BoundedField(serial ? FormSettings->EditSerialReadDelay : FormSettings->EditIPreadDelay,
                         250, 0, linkrules::MaxDelayMs);
    // The Ethernet delay is read whatever the link, so a serial queue's thread also gets it as
    // ipDelay.
    ipDelay = BoundedField(FormSettings->EditIPreadDelay, 250, 0, linkrules::MaxDelayMs);
}

// The Ethernet time-out setting; 3000 ms when the field is no number.
int EthernetTimeoutMs() {
    int timeoutMs = 3000;
    if (FormSettings) {
        bool ok = false;
        // Seconds are clamped to 0..3600 before scaling, so the most is 3600000 ms; an empty or
        // non-numeric field keeps 3000.
        int secs = FormSettings->EditIPtimeoutSecs->text().trimmed().toInt(&ok);
        if (ok) timeoutMs = std::clamp(secs, 0, 3600) * 1000;
    }
    return timeoutMs;
}

}  // namespace

void TFormSequencedUpload::SetStatus(int q, const std::string& text) {
    LabelStatus[q]->setText(L1(text));
}

void TFormSequencedUpload::StepProgress(QProgressBar* bar) {
    // Steps stop at the bar's maximum, so closing several modules at once never overruns it.
    bar->setValue(std::min(bar->maximum(), bar->value() + 1));
}

void TFormSequencedUpload::SetCell(int row, int column, const std::string& text) {
    // Row 0 holds the titles and is never written; rows outside 1..DisplayRows and unknown columns
    // are ignored.
    if (row >= 1 && row <= Grid.DisplayRows && column >= 0 && column < Columns)
        Grid.Cells[row][column] = text;
}

void TFormSequencedUpload::SetReportCell(int row, int column, const std::string& text) {
    // The report grid is checked against its own size, row by row, so its shape need not match the
    // display grid.
    if (row >= 0 && size_t(row) < StringGridReport.size() && column >= 0 &&
        size_t(column) < StringGridReport[size_t(row)].size())
        StringGridReport[size_t(row)][size_t(column)] = text;
}

bool TFormSequencedUpload::LinkOpen(int queue) const {
    // The flags are atomics written by the link threads. A link counts as open through an open COM
    // port, or through a connected socket with a valid descriptor.
    const sq::QueueShared& shared = *Queues[queue].Shared;
    return shared.PortOpen.load() || (shared.Connected.load() && shared.Socket.load() >= 0);
}

void TFormSequencedUpload::CloseRemainingModules(int q, const std::string& text) {
    CloseRowModules(q, Queues[q].CurrentRow, text);
}

void TFormSequencedUpload::CloseRowModules(int q, int row, const std::string& text) {
    if (row < 1 || row > Grid.DisplayRows) return;
    // Only cells still marked Required are closed. Each becomes "NAK", its report cell one column
    // to the right takes the text, and each counts as a failure and a step of the module bar.
    for (int c = FirstModuleColumn; c <= LastModuleColumn; ++c) {
        if (Grid.Cells[row][c] != Required) continue;
        Grid.Cells[row][c] = "NAK";
        SetReportCell(row, c + 1, text);
        ++Queues[q].FailedCount;
        StepProgress(ProgressBarModules[q]);
    }
}

void TFormSequencedUpload::FailModule(int q, const std::string& status) {
    // Marks the current module NAK and "Failed." and counts it. WantNextModule then lets the next
    // tick pick the following required module of the same display.
    SequenceQueue& queue = Queues[q];
    SetStatus(q, status);
    SetCell(queue.CurrentRow, queue.ModuleColumn, "NAK");
    SetReportCell(queue.CurrentRow, queue.ModuleColumn + 1, "Failed.");
    ++queue.FailedCount;
    StepProgress(ProgressBarModules[q]);
    queue.WantNextModule = true;
}

void TFormSequencedUpload::SkipDisplayLoaderFailed(int q) {
    // The row's remaining required modules fail, the display counts as done, and the next tick
    // chooses the next display.
    CloseRemainingModules(q, "Failed.");
    QueueError(q, "Loader failed to initialise - skipping remaining modules.");
    SetStatus(q, "Loader failed to initialise.");
    StepProgress(ProgressBarDisplay[q]);
    Queues[q].WantNextDisplay = true;
}

void TFormSequencedUpload::SkipDisplayStopASAP(int q) {
    // Unlike StepWantNextDisplay's Stop ASAP path, this keeps CurrentRow and closes that row's
    // remaining modules as "Skipped.".
    QueueError(q, "Stop ASAP - skipping remaining displays.");
    SetStatus(q, "Stop ASAP.");
    StepProgress(ProgressBarDisplay[q]);
    CloseRemainingModules(q, "Skipped.");
    Queues[q].WantNextDisplay = true;
}

void TFormSequencedUpload::FakeStop(int q) {
    // Makes StepStopPending see a finished, successful 'stop' although no command was sent.
    // LoaderBusy is down and LoaderResult up, so the next tick reports a successful restart and
    // moves on.
    SequenceQueue& queue = Queues[q];
    queue.StopPending = true;
    queue.Shared->LoaderResult = true;
    queue.Shared->LoaderBusy = false;
}

void TFormSequencedUpload::TimerQTimer(int queue) {
    // Only the flag is set here. StepRebootWait reads it on a later tick and also waits for the
    // 'stop' thread, and the timer is stopped so it fires once per reboot.
    Queues[queue].RebootElapsed = true;
    TimerQ[queue]->stop();
}

void TFormSequencedUpload::TimerUploadControlTimer() {
    StringGridSQ->viewport()->update();
    // Each queue gets at most one step per tick, with StepTermination in place of StepQueue while
    // terminating. The loop ends early once SequenceRunning drops, e.g. when CompleteQueue's
    // EndRun ends the run partway through the queues.
    for (int q = 0; q < MaxQueues && SequenceRunning; ++q) {
        if (terminating_)
            StepTermination(q);
        else
            StepQueue(q);
    }
    ShowGridTexts();
    // FinishTermination runs only once the run has ended, which EndRun marks by clearing
    // SequenceRunning.
    if (terminating_ && !SequenceRunning) FinishTermination();
}

void TFormSequencedUpload::StepQueue(int q) {
    SequenceQueue& queue = Queues[q];
    const sq::QueueShared& shared = *queue.Shared;
    // Only the first set flag, in this order, is handled per tick, so each pending step waits for
    // its own thread's result before a later step runs.
    if (queue.QueueComplete) return;
    if (queue.FinalStop) {
        if (!shared.LoaderBusy.load()) CompleteQueue(q);
        return;
    }
    // A link still being opened ends the tick; only a failed open (true) falls through, so the
    // next display is chosen at once.
    if (queue.LinkPending && !StepLinkPending(q)) return;
    if (queue.StopPending) return StepStopPending(q);
    if (queue.WantNextDisplay) return StepWantNextDisplay(q);
    if (queue.RebootWait) return StepRebootWait(q);
    if (queue.StartPending) return StepStartPending(q);
    if (queue.WantNextModule) return StepWantNextModule(q);
    if (queue.LoadPending) return StepLoadPending(q);
    if (queue.BurnPending) return StepBurnPending(q);
    // TransferDone is the transfer thread's signal; while it runs, only the time labels are
    // refreshed.
    if (shared.TransferDone.load()) return StepTransferDone(q);
    if (queue.TransferActive) {
        ShowElapsedTime(q);
        ShowEstimatedTime(q);
    }
}

void TFormSequencedUpload::StepStopPending(int q) {
    SequenceQueue& queue = Queues[q];
    // Waits for the 'stop' thread; after FakeStop LoaderBusy is already down, so this passes at
    // once.
    if (queue.Shared->LoaderBusy.load()) return;
    queue.StopPending = false;
    const std::string restart = queue.Shared->LoaderResult.load()
                                    ? "Restart application successful."
                                    : "Restart application failed.";
    if (queue.Shared->LoaderResult.load()) {
        QueueInfo(q, restart);
    } else {
        QueueError(q, restart);
    }
    SetStatus(q, restart);
    // NextRow was chosen before the 'stop' was sent; it becomes current only now that the previous
    // display has been handled.
    queue.CurrentRow = queue.NextRow;
    if (StopASAP) {
        SkipDisplayStopASAP(q);
        return;
    }
    // A different link, or the first display, must be opened before 'start'; a shared link goes
    // straight to 'start'.
    if (queue.ConnectOnStart) {
        BeginLinkOpen(q);
        return;
    }
    StartLoader(q);
}

void TFormSequencedUpload::StartLoader(int q) {
    SendLoaderCommand(q, false, "start");
    // Set after the command is handed over. It lies below the module columns, so
    // StepWantNextModule begins its search at FirstModuleColumn.
    Queues[q].ModuleColumn = -1;
    Queues[q].StartPending = true;
}

void TFormSequencedUpload::BeginLinkOpen(int q) {
    SequenceQueue& queue = Queues[q];
    // Any previous opener is destroyed before the new one is made.
    queue.LinkOpener.reset();
    auto opener = std::make_unique<SQlinkOpener>();
    // Inputs by value: the opener never reads what the tick may change.
    opener->Job = [this, q, self = opener.get(), serial = queue.IsSerial, port = queue.ComPort,
                   settings = queue.ComSettings, ip = queue.IPAddress, ipPort = queue.IPPort,
                   timeoutMs = EthernetTimeoutMs()] {
        // An Ethernet connect gets the opener's Terminated check, so stopping the opener can end a
        // connect early.
        return serial ? OpenComPort(q, port, settings)
                      : ConnectEthernet(q, ip, ipPort, timeoutMs,
                                        [self] { return self->Terminated(); });
    };
    // With LinkPending set, StepQueue waits each tick until the opener reports Finished.
    queue.LinkPending = true;
    queue.LinkOpener = std::move(opener);
    queue.LinkOpener->Start();
}

bool TFormSequencedUpload::StepLinkPending(int q) {
    SequenceQueue& queue = Queues[q];
    if (queue.LinkOpener && !queue.LinkOpener->Finished()) return false;
    queue.LinkPending = false;
    // A missing opener counts as a failed open.
    const bool opened = queue.LinkOpener && queue.LinkOpener->Result();
    queue.LinkOpener.reset();
    if (opened && StopASAP) {
        // Stop ASAP came while the link was being opened: the display was never asked to leave
        // its application, so it is left alone and its link let go.
        CloseQueueLink(q);
        SkipDisplayStopASAP(q);
        return false;
    }
    if (opened) {
        StartLoader(q);
        return false;
    }
    // A failed open fails every remaining required module of the row and moves on to the next
    // display.
    const std::string text =
        queue.IsSerial ? "Cannot access serial port." : "Cannot access Ethernet port.";
    SetStatus(q, text);
    QueueError(q, text);
    StepProgress(ProgressBarDisplay[q]);
    CloseRemainingModules(q, "Failed.");
    queue.WantNextDisplay = true;
    return true;  // the next display is chosen in this same tick
}

void TFormSequencedUpload::StepWantNextDisplay(int q) {
    SequenceQueue& queue = Queues[q];
    LabelEstTime[q]->clear();
    LabelElapsed[q]->clear();
    queue.WantNextDisplay = false;
    int after = queue.CurrentRow;
    // CurrentRow -1 means this queue has had no display yet. Its start time is taken, and the
    // search begins after row 0, the title row.
    if (after == -1) {
        queue.QueueStart = QDateTime::currentDateTime();
        after = 0;
    }
    int next = Grid.NextDisplayRow(q, after);
    queue.NextRow = next;
    // A negative row means no display is left for this queue.
    if (next < 0) {
        // A queue that never had a display completes at once. Otherwise a last 'stop' with
        // closeAfter true releases the display, and without an open link the queue completes with
        // no 'stop'.
        if (queue.CurrentRow != -1) {
            QueueInfo(q, "Disconnecting display.");
            if (LinkOpen(q)) {
                // The queue is complete once this last 'stop' has finished with the link.
                SendLoaderCommand(q, true, "stop");
                queue.FinalStop = true;
                return;
            }
        }
        CompleteQueue(q);
        return;
    }
    // Under Stop ASAP each remaining display is only marked skipped, one per tick, until no row is
    // left.
    if (StopASAP) {
        QueueError(q, "Stop ASAP - skipping remaining modules.");
        SetStatus(q, "Stop ASAP.");
        queue.StopPending = false;
        StepProgress(ProgressBarDisplay[q]);
        queue.CurrentRow = next;
        CloseRemainingModules(q, "Skipped.");
        queue.WantNextDisplay = true;
        return;
    }

    // The next display's link, applied to the queue only after the current display's 'stop' has
    // been handed its own link data.
    const bool serial = Grid.RowSerial[next];
    // A row without a display slot, or no main window, leaves baud and IP port empty.
    const display* d = FormKVR && Grid.RowDisplay[next] >= 0
                           ? &FormKVR->Displays[size_t(Grid.RowDisplay[next])]
                           : nullptr;
    const std::string address = Grid.Cells[next][0];
    const std::string where = Grid.Cells[next][1];
    const std::string baud = serial && d ? d->Baud : "";
    const std::string ipPort = !serial && d ? d->IPPort : "";
    auto takeNextLink = [&] {
        queue.Address = address;
        queue.IsSerial = serial;
        queue.ComPort = serial ? where : "";
        queue.ComSettings = baud;
        queue.IPAddress = serial ? "" : where;
        queue.IPPort = ipPort;
    };
    std::string label = address + ":" + where;
    // The label is address:where, plus the fourth column's text unless that is "-".
    if (Grid.Cells[next][3] != "-") label += " - " + Grid.Cells[next][3];
    LabelDisplay[q]->setText(L1(label));
    queue.ConnectOnStart = false;

    // The first display has no link to release. FakeStop leads StepStopPending straight to opening
    // the new link, since ConnectOnStart is set.
    if (queue.CurrentRow == -1) {
        takeNextLink();
        queue.ConnectOnStart = true;
        FakeStop(q);
        return;
    }
    // Same link means the same kind and either the same COM port or the same IP address and port.
    const bool sameLink =
        serial == queue.IsSerial &&
        (serial ? where == queue.ComPort : where == queue.IPAddress && ipPort == queue.IPPort);
    if (sameLink) {
        QueueInfo(q, "Not disconnecting display. (Next display uses same port.)");
        // The shared link is down, so the new display's modules fail at once, as after a failed
        // loader start.
        if (!LinkOpen(q)) {
            takeNextLink();
            queue.StopPending = false;
            queue.CurrentRow = next;
            SkipDisplayLoaderFailed(q);
            return;
        }
        // Sent before takeNextLink, so the 'stop' thread gets the current display's address and
        // link. The link stays open, and with ConnectOnStart false StepStopPending goes straight
        // to 'start'.
        SendLoaderCommand(q, false, "stop");
        takeNextLink();
        queue.StopPending = true;
        return;
    }
    QueueInfo(q, "Disconnecting display. (Next display uses different port.)");
    queue.ConnectOnStart = true;
    // The 'stop' thread closes the old link (closeAfter true). When that link is already down,
    // FakeStop takes its place and the new link is opened just the same.
    if (LinkOpen(q)) {
        SendLoaderCommand(q, true, "stop");
        takeNextLink();
        queue.StopPending = true;
        return;
    }
    takeNextLink();
    FakeStop(q);
}

void TFormSequencedUpload::StepRebootWait(int q) {
    SequenceQueue& queue = Queues[q];
    // Both the boot timer and the 'stop' thread must have finished. Until then the shown countdown
    // drops by one each tick, stopping at 0.
    if (queue.RebootElapsed && !queue.Shared->LoaderBusy.load()) {
        QueueInfo(q, "Display re-booted.");
        queue.RebootWait = false;
        SetStatus(q, "Display re-initialised.");
        StartLoader(q);
        return;
    }
    if (queue.RebootCountdown > 0) --queue.RebootCountdown;
    SetStatus(q, "Rebooting delay: " + std::to_string(queue.RebootCountdown));
}

void TFormSequencedUpload::StepStartPending(int q) {
    SequenceQueue& queue = Queues[q];
    if (queue.Shared->LoaderBusy.load()) return;
    queue.StartPending = false;
    // A failed 'start' fails every remaining required module of the display.
    if (!queue.Shared->LoaderResult.load()) {
        SkipDisplayLoaderFailed(q);
        return;
    }
    QueueInfo(q, "Loader initialised.");
    SetStatus(q, "Loader initialised.");
    // The serial number was cleared when 'start' was sent. Column 5 of the report row keeps the
    // one read now.
    std::string serial = queue.Shared->SerialNumber();
    LabelSerial[q]->setText(L1(serial));
    SetReportCell(queue.CurrentRow, 5, serial);
    queue.WantNextModule = true;
}

void TFormSequencedUpload::StepWantNextModule(int q) {
    SequenceQueue& queue = Queues[q];
    // An 'abort' after a failed transfer still works on the link: the next 'load' waits for it,
    // and the time labels go on counting meanwhile.
    if (queue.Shared->LoaderBusy.load()) {
        ShowElapsedTime(q);
        return;
    }
    queue.WantNextModule = false;
    // The search resumes after the current module column, so each required module is visited once
    // per display.
    int column =
        queue.ModuleColumn < FirstModuleColumn ? FirstModuleColumn : queue.ModuleColumn + 1;
    while (column <= LastModuleColumn && Grid.Cells[queue.CurrentRow][column] != Required) ++column;
    // No required module is left. The display is released later, by the 'stop' that
    // StepWantNextDisplay sends.
    if (column > LastModuleColumn) {
        SetStatus(q, "Display Complete.");
        StepProgress(ProgressBarDisplay[q]);
        queue.WantNextDisplay = true;
        return;
    }
    queue.ModuleColumn = column;
    // Stop ASAP marks this and every later required module of the row "Skipped." without sending a
    // command.
    if (StopASAP) {
        QueueError(q, "Stop ASAP - skipping remaining modules.");
        SetStatus(q, "Stop ASAP.");
        CloseRemainingModules(q, "Skipped.");
        queue.WantNextDisplay = true;
        return;
    }
    // A refused module has already been failed by RefuseSharedArea.
    if (RefuseSharedArea(q)) return;
    queue.ModuleStart = QDateTime::currentDateTime();
    // The line count is reset before the new module's transfer.
    queue.Shared->LinesSent = 0;
    // The file is validated here, before the loader is asked to 'load', so an invalid file costs
    // no loader command.
    if (!LoadModule(q)) {
        FailModule(q, "Invalid module.");
        return;
    }
    SendLoaderCommand(q, false, "load");
    queue.LoadPending = true;
}

void TFormSequencedUpload::StepLoadPending(int q) {
    SequenceQueue& queue = Queues[q];
    if (queue.Shared->LoaderBusy.load()) return;
    queue.LoadPending = false;
    if (!queue.Shared->LoaderResult.load()) {
        FailModule(q, "Loader ready for HEX failed.");
        return;
    }
    SetStatus(q, "Loader ready for HEX.");
    // Any previous upload thread is collected before the new one is made.
    queue.UploadThread.reset();
    auto thread = std::make_unique<SQupLoad>(queue.Shared);
    thread->QueueIndex = q;
    thread->SerialNumber = queue.Shared->SerialNumber();
    thread->IsSerial = queue.IsSerial;
    thread->IPText = queue.IPAddress;
    thread->PortText = queue.IPPort;
    ReadSettings(queue.IsSerial, thread->ReadAttempts, thread->ReadDelay, thread->IpReadDelay);
    if (FormSettings) thread->FastLoad = FormSettings->CheckBoxFastLoad->isChecked();
    std::string path;
    // The file is chosen again for the thread; the choice depends on the loader kind read from
    // LoaderKind.
    SelectModuleFile(q, queue.HexFileName, "Uploading", path);
    thread->FilePath = path;
    // The file name uploaded is kept in the module grid at the report's column, module column + 1,
    // for the detailed workbook.
    if (size_t(queue.CurrentRow) < StringGridModules.size())
        StringGridModules[size_t(queue.CurrentRow)][size_t(queue.ModuleColumn + 1)] =
            queue.HexFileName;
    // Both flags are cleared before the thread starts, so a stale TransferDone cannot end this
    // transfer at once.
    queue.Shared->TransferResult = false;
    queue.Shared->TransferDone = false;
    queue.TransferActive = true;
    // The cell reads "UP" plus the queue index while the module is uploading.
    SetCell(queue.CurrentRow, queue.ModuleColumn, "UP" + std::to_string(q));
    queue.UploadThread = std::move(thread);
    queue.UploadThread->Start();
}

void TFormSequencedUpload::StepBurnPending(int q) {
    SequenceQueue& queue = Queues[q];
    if (queue.Shared->LoaderBusy.load()) return;
    LabelEstTime[q]->clear();
    StepProgress(ProgressBarModules[q]);
    queue.BurnPending = false;
    std::string status;
    // Either result counts as one step of the module bar; "Burn OK" carries the local hour and
    // minute, e.g. "Burn OK 09:05".
    if (queue.Shared->LoaderResult.load()) {
        status = "Burn successful.";
        SetCell(queue.CurrentRow, queue.ModuleColumn, "OK");
        QTime now = QTime::currentTime();
        SetReportCell(queue.CurrentRow, queue.ModuleColumn + 1,
                      "Burn OK " + TwoDigits(now.hour()) + ":" + TwoDigits(now.minute()));
        ++queue.OKCount;
        QueueInfo(q, status);
    } else {
        status = "Burn unsuccessful.";
        SetCell(queue.CurrentRow, queue.ModuleColumn, "NAK");
        SetReportCell(queue.CurrentRow, queue.ModuleColumn + 1, "Failed.");
        ++queue.FailedCount;
        QueueError(q, status);
    }
    SetStatus(q, status);
    // Only the loader module asks for a reboot, whatever the burn's result; other modules go on to
    // the next.
    if (queue.ModuleColumn != LoaderColumn) {
        queue.WantNextModule = true;
        return;
    }
    // The new loader restarts the display: wait for it, then start the loader again.
    SendLoaderCommand(q, false, "stop");
    // The boot delay is bounded in seconds; 30 s applies when the settings form is missing or the
    // field is no number.
    const int delayMs =
        FormSettings ? SecondsFieldMs(FormSettings->EditDisplayBootDelay, 30) : 30000;
    queue.RebootCountdown = delayMs / 1000;
    TimerQ[q]->setInterval(ScaledMs(delayMs));
    TimerQ[q]->start();
    queue.RebootElapsed = false;
    queue.RebootWait = true;
}

void TFormSequencedUpload::StepTransferDone(int q) {
    SequenceQueue& queue = Queues[q];
    LabelEstTime[q]->clear();
    // TransferDone is cleared so this step runs once per transfer.
    queue.TransferActive = false;
    queue.Shared->TransferDone = false;
    queue.UploadThread.reset();  // it has finished: TransferDone is its last write
    // A failed upload fails the module and sends 'abort'. StepWantNextModule waits for the abort's
    // thread before any next 'load'.
    if (!queue.Shared->TransferResult.load()) {
        FailModule(q, "Upload unsuccessful.");
        QueueError(q, "Upload unsuccessful.");
        SendLoaderCommand(q, false, "abort");
        return;
    }
    // '?' marks a module uploaded but not yet burnt.
    SetCell(queue.CurrentRow, queue.ModuleColumn, "?");
    SetStatus(q, "Upload successful.");
    QueueInfo(q, "Upload successful.");
    queue.BurnPending = true;
    SendLoaderCommand(q, false, "burn");
}

void TFormSequencedUpload::CompleteQueue(int q) {
    SequenceQueue& queue = Queues[q];
    queue.FinalStop = false;
    std::string text =
        "Queue complete. " + std::to_string(queue.OKCount) + " OK" +
        (queue.FailedCount < 1 ? std::string(".")
                               : ", " + std::to_string(queue.FailedCount) + " failed.");
    QueueInfo(q, text);
    SetStatus(q, text);
    LabelDisplay[q]->clear();
    LabelSerial[q]->clear();
    queue.QueueComplete = true;
    // The run ends only when every queue, this one included, is complete.
    for (const SequenceQueue& other : Queues)
        if (!other.QueueComplete) return;
    EndRun();
}

void TFormSequencedUpload::EndRun() {
    LogQueueEvent(99, "All Queues completed.");
    if (FormIOLog) FormIOLog->AddInformation("All Queues completed.");
    StringGridSQ->viewport()->update();
    // With the control timer stopped, no further tick runs.
    TimerUploadControl->stop();
    BitBtnExit->setEnabled(true);
    BitBtnStopASAP->hide();
    ImageStopping->hide();
    SequenceRunning = false;
    // No sound when the run ended through termination.
    if (!terminating_) PlayCompletionSound();
}

void TFormSequencedUpload::PlayCompletionSound() {
    // As after an individual upload: only when the user asked for it. No sound device is a clean
    // failure: the run has ended all the same.
    if (FormKVR && FormKVR->CheckBoxSoundOnCompletion &&
        FormKVR->CheckBoxSoundOnCompletion->isChecked())
        platform::PlayWave(FormKVR->SoundFilePath);
}

void TFormSequencedUpload::SendLoaderCommand(int queue, bool closeAfter,
                                             const std::string& command) {
    SequenceQueue& q = Queues[queue];
    // The previous command has dropped its flag, so this only collects its thread.
    q.LoaderThread.reset();
    auto thread = std::make_unique<SQcontrolLoader>(q.Shared);
    thread->QueueIndex = queue;
    thread->Command = command;
    thread->SerialNumber = q.Shared->SerialNumber();
    thread->Address = q.Address;
    thread->IsSerial = q.IsSerial;
    thread->CloseLinkAfter = closeAfter;
    thread->IPText = q.IPAddress;
    thread->PortText = q.IPPort;
    thread->ComPortText = q.ComPort;
    thread->ComSettingsText = q.ComSettings;
    // The module code is the column less 4, the same numbering RefuseSharedArea passes to the
    // loader-area rules.
    thread->ModuleCode = q.ModuleColumn - 4;
    thread->BootDelay = FormSettings ? SecondsFieldMs(FormSettings->EditLoaderBootDelay, 2) : 2000;
    ReadSettings(q.IsSerial, thread->ReadAttempts, thread->ReadDelay, thread->IpReadDelay);
    // 'start' clears the serial number and loader kind before its thread runs, so the previous
    // display's values are never read for the new one.
    if (command == "start") {
        q.Shared->SetSerialNumber("");
        q.Shared->LoaderKind = -1;
    }
    // LoaderBusy is raised before the thread starts, so the next tick waits for it; LoaderResult
    // stays false unless the thread sets it.
    q.Shared->LoaderBusy = true;
    q.Shared->LoaderResult = false;
    // Status and log text are skipped once the queue is complete or already in its final stop.
    if (!q.QueueComplete && !q.FinalStop) {
        static const std::pair<const char*, const char*> kStatus[] = {
            {"start", "Starting Loader."},
            {"stop", "Starting Application."},
            {"abort", "Terminating upload."},
            {"load", "Initiating upload."},
            {"burn", "Requesting 'burn'."}};
        for (const auto& [word, text] : kStatus) {
            if (command != word) continue;
            SetStatus(queue, text);
            QueueInfo(queue, text);
        }
    }
    q.LoaderThread = std::move(thread);
    q.LoaderThread->Start();
}

void TFormSequencedUpload::SelectModuleFile(int queue, std::string& name, const std::string& action,
                                            std::string& path) {
    SequenceQueue& q = Queues[queue];
    int column = q.ModuleColumn;
    // Outside the module columns, without the windows, on the title row, or for a display with no
    // valid slot or type, nothing is chosen and no status is shown; name and path keep their
    // values.
    if (column < FirstModuleColumn || column > LastModuleColumn) return;
    if (!FormKVR || !FormDefine || q.CurrentRow < 1) return;
    int slot = Grid.RowDisplay[q.CurrentRow];
    if (slot < 0 || slot >= MaxDisplays) return;
    int typeIndex = FormKVR->Displays[size_t(slot)].TypeIndex;
    if (typeIndex < 0 || typeIndex >= MaxDisplayTypes) return;
    const AvailableDisplayType& type = FormDefine->DisplayTypes[size_t(typeIndex)];
    int kind = q.Shared->LoaderKind.load();
    // LoaderKind 0 picks file row variant 0; any other kind, -1 included, picks variant 1.
    int row = ModuleFileRow(column, kind == 0 ? 0 : 1);
    if (row >= 0) {
        path = type.ModulePath[size_t(row)];
        // PCB630 fonts are reported by their full path.
        bool fontByPath = kind != 0 && column >= FirstModuleColumn + 4;
        name = fontByPath ? path : type.ModuleFile[size_t(row)];
        // Without a file name, the bare name of the path is used.
        if (name.empty()) name = displaytypes::BareFileName(path);
    }
    std::string text = action + kModuleText[column - FirstModuleColumn];
    SetStatus(queue, text);
    QueueInfo(queue, text);
}

bool TFormSequencedUpload::LoadModule(int queue) {
    std::string name, path;
    SelectModuleFile(queue, name, "Validating", path);
    // Both name and path must be non-empty; they stay empty when SelectModuleFile returned early.
    if (name.empty()) {
        QueueError(queue, "LoadModule no filename supplied.");
        return false;
    }
    if (path.empty()) {
        QueueError(queue, "LoadModule no path\\filename supplied.");
        return false;
    }
    std::vector<SQupLoad::Slot> records;
    std::string error;
    // Here the records are only validated and counted, with 65535 passed to ReadSlots as its
    // limit.
    if (!SQupLoad::ReadSlots(path, records, error, 65535)) {
        // An error containing "unable to open" becomes a plain message. Any other keeps what
        // follows its first ':', or the whole text when it has none.
        QueueError(queue, error.find("unable to open") != std::string::npos
                              ? "Unable to open " + path + "."
                              : "LoadModule" + error.substr(error.find(':') + 1));
        return false;
    }
    if (records.empty()) {
        QueueError(queue, "Intel HEX file " + name + " failed to open.");
        return false;
    }
    const size_t count = records.size();
    // The estimate is 45 bytes per line plus 45, e.g. 100 lines give 4545 bytes.
    QueueInfo(queue, std::to_string(count) + " lines of HEX file read. Approx." +
                         std::to_string(count * 45 + 45) + " bytes.");
    QueueInfo(queue, "Intel HEX file " + name + " opened successfully.");
    Queues[queue].HexLineCount = int(count);
    return true;
}

bool TFormSequencedUpload::OpenComPort(int queue, const std::string& port,
                                       const std::string& settings) {
    sq::QueueShared& shared = *Queues[queue].Shared;
    // PortOpen is lowered first, so LinkOpen reports no link until the port is both opened and
    // configured.
    shared.PortOpen = false;
    platform::Sleep(500);
    if (!shared.Port.Open(port)) {
        QueueError(queue, "COM Port Invalid Handle. See following error message...");
        QueueError(queue, " Error: " + std::to_string(shared.Port.LastError()));
        return false;
    }
    QueueInfo(queue,
              "Queue: " + std::to_string(queue + 1) + ". Port: " + port + "." + " Opened OK. ");
    if (!shared.Port.Configure(settings)) {
        // What was opened is released: a port whose settings were refused is no link.
        shared.Port.Close();
        return false;
    }
    shared.PortOpen = true;
    return true;
}

bool TFormSequencedUpload::ConnectEthernet(int queue, const std::string& ip,
                                           const std::string& ipPort, int timeoutMs,
                                           const std::function<bool()>& cancelled) {
    sq::QueueShared& shared = *Queues[queue].Shared;
    // Any earlier socket of the queue is closed and the shared fields reset, so a failed connect
    // leaves the queue with no link.
    if (shared.Socket.load() >= 0) platform::SocketClose(shared.Socket.load());
    shared.Socket = -1;
    shared.Connected = false;
    int s = platform::SocketCreate();
    if (s < 0) {
        int error = platform::SocketLastError();
        QueueError(queue, "Connect failed - Failed to create a Windows Socket.");
        if (FormLog) FormLog->LogSocketError(error);
        QueueError(queue, " Error: " + std::to_string(error));
        return false;
    }
    const std::string id = std::to_string(s) + "/" + ip + "/" + ipPort;
    QueueInfo(queue, "Windows Socket " + std::to_string(s) + " created.");
    // Only dotted IPv4 text is accepted; the socket is closed otherwise.
    if (!platform::IsDottedIPv4(ip)) {
        QueueError(queue, "Connect failed - Failed to create clientService.sin_addr.s_addr.");
        platform::SocketClose(s);
        return false;
    }
    // The same time-out bounds receive, send and the connect itself.
    platform::SocketSetReceiveTimeout(s, timeoutMs);
    platform::SocketSetSendTimeout(s, timeoutMs);
    platform::SocketSetReuseAddress(s);
    QueueInfo(queue, "Socket:" + id + " Attempting connect.");
    bool portOk = false;
    int port = QString::fromStdString(ipPort).toInt(&portOk);
    if (portOk && platform::SocketConnect(s, ip, port, timeoutMs, cancelled)) {
        QueueInfo(queue, "Socket:" + id + " Connection to Ethernet Device (PCB520) successful.");
        // The socket and Connected flag are published only after a successful connect, so LinkOpen
        // never sees a half-made link.
        shared.Socket = s;
        shared.Connected = true;
        QueueInfo(queue, "Successfully connected to the Ethernet device in the Display at " + ip +
                             "/" + ipPort + ".");
        return true;
    }
    // A port that is no number skips the connect and is reported with error 10049.
    int error = portOk ? platform::SocketLastError() : 10049;
    if (error == platform::WsaTimedOut) {
        QueueError(queue, "ECT_ERROR - Socket:" + id + " Connect timed-out.");
    } else {
        QueueError(queue, "ECT_ERROR - Socket:" + id + " Connect failed. See following error...");
        QueueError(queue, " Error: " + std::to_string(error));
    }
    platform::SocketClose(s);  // a failed connect releases its socket
    return false;
}

// Two modules never go into one loader area (the Default Message and Font 4 share "usr4"): the
// module whose area an earlier module of the same display's upload takes fails unsent.
bool TFormSequencedUpload::RefuseSharedArea(int q) {
    const SequenceQueue& queue = Queues[q];
    const auto& cells = Grid.Cells[queue.CurrentRow];
    // AreaTakenBy is given the current module's code and a callback over this row's module cells
    // (code k at column k + 4). A cell counts as selected when it is neither empty, NotSelected
    // nor NotAvailable. The answer is the code of the module keeping the area, and 0 lets the
    // module go on.
    const int keeper =
        loader::AreaTakenBy(queue.ModuleColumn - 4, loader::Numbering::Queue, true, [&](int k) {
            const std::string& cell = cells[size_t(k + 4)];
            return !cell.empty() && cell != NotSelected && cell != NotAvailable;
        });
    if (keeper == 0) return false;
    auto name = [](int column) {  // " Font 4 module." -> "Font 4 module"
        const std::string t = kModuleText[column - FirstModuleColumn];
        return t.substr(1, t.size() - 2);
    };
    const std::string text = "Queue: " + std::to_string(q + 1) + " " + name(queue.ModuleColumn) +
                             " refused: the " + name(keeper + 4) +
                             " of this display goes into the same loader area '" +
                             loader::AreaName(keeper, loader::Numbering::Queue, true) + "'.";
    // The refusal goes to both logs, then the module fails and the next required module is chosen
    // on a later tick.
    if (FormLog) FormLog->AddToLog(true, 0, "ERROR", text, true, true);
    if (FormIOLog) FormIOLog->AddError(text);
    FailModule(q, "Loader area shared.");
    return true;
}
