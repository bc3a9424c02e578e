// The "Sequenced FirmWare Upload" window: every addressed display of the location with its
// modules, shared among up to four queues that upload side by side. The grid and the queue rules
// live in sqgrid; each loader command runs on an SQcontrolLoader and each module transfer on an
// SQupLoad; the 1000 ms control tick only starts them and collects their results.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/worker.h"
#include "upload/sqgrid.h"
#include "upload/sqqueue.h"
#include "upload/threadsqcontrolloader.h"
#include "upload/threadsqupload.h"

class QPainter;

// Opens a queue's link off the user-interface thread: a connect may take the whole Ethernet
// time-out, and the window and every queue's tick go on meanwhile. The tick polls Finished().
class SQlinkOpener : public platform::Worker {
public:
    ~SQlinkOpener() override { Join(); }
    std::function<bool()> Job;
    bool Result() const { return result_; }

protected:
    void Execute() override { result_ = Job && Job(); }

private:
    std::atomic<bool> result_{false};
};

// One queue's state: the step flags of the control tick and the current display's link data.
// What the threads write lives in Shared.
struct SequenceQueue {
    std::shared_ptr<sq::QueueShared> Shared = std::make_shared<sq::QueueShared>();
    std::unique_ptr<SQcontrolLoader> LoaderThread;
    std::unique_ptr<SQupLoad> UploadThread;
    // The link of a display on a new link is being opened; its 'start' follows.
    std::unique_ptr<SQlinkOpener> LinkOpener;
    bool LinkPending = false;
    int HexLineCount = 0;
    int OKCount = 0;
    int FailedCount = 0;
    bool TransferActive = false;
    bool BurnPending = false;
    int ModuleColumn = -1;
    int CurrentRow = -1;
    int NextRow = -1;
    QDateTime ModuleStart, QueueStart;
    bool QueueComplete = true;
    bool WantNextDisplay = false, WantNextModule = false, StartPending = false, LoadPending = false,
         StopPending = false, RebootWait = false, RebootElapsed = false;
    // The queue's last 'stop' (with close) is out; the queue completes once it has finished.
    bool FinalStop = false;
    bool IsSerial = true;
    std::string Address, ComPort, ComSettings, IPAddress, IPPort;
    std::string HexFileName;
    int RebootCountdown = 0;
    bool ConnectOnStart = false;
};

class TFormSequencedUpload : public QDialog {
    Q_OBJECT
public:
    explicit TFormSequencedUpload(QWidget* parent = nullptr);
    ~TFormSequencedUpload() override;

    // --- The grid and the run's window-wide state.
    sqgrid::Grid Grid;
    bool SequenceRunning = false;
    bool SequenceHasRun = false;
    bool StopASAP = false;
    bool HeaderClicked = false;
    int ClickedColumn = -1;
    bool AllowResize = false;
    std::array<SequenceQueue, sqgrid::MaxQueues> Queues;
    // The report grids (title row 0), read by the reports when the window is left.
    std::vector<std::vector<std::string>> StringGridReport;
    std::vector<std::vector<std::string>> StringGridModules;

    // --- Controls.
    QTableWidget* StringGridSQ = nullptr;
    QPushButton* BitBtnUpload = nullptr;
    QPushButton* BitBtnStopASAP = nullptr;
    QPushButton* BitBtnExit = nullptr;
    QLabel* ImageStopping = nullptr;
    QPlainTextEdit* MemoCSV = nullptr;
    QTimer* TimerUploadControl = nullptr;
    std::array<QGroupBox*, 4> PanelQueue{};
    std::array<QTimer*, 4> TimerQ{};
    std::array<QProgressBar*, 4> ProgressBarModules{};
    std::array<QProgressBar*, 4> ProgressBarDisplay{};
    std::array<QLabel*, 4> LabelElapsedDisplays{};
    std::array<QLabel*, 4> LabelElapsed{};
    std::array<QLabel*, 4> LabelEstTime{};
    std::array<QLabel*, 4> LabelStatus{};
    std::array<QLabel*, 4> LabelDisplay{};
    std::array<QLabel*, 4> LabelSerial{};
    std::array<QLabel*, 4> LabelDisplaysIn{};
    std::array<QLabel*, 4> LabelModulesIn{};

    // --- Handlers and the grid.
    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    bool FormCanResize() const { return AllowResize; }
    void StringGridSQDblClick(int row, int column);
    void StringGridSQHeaderDblClick(int column);
    void StringGridSQDrawCell(QPainter* painter, int column, int row, const QRect& rect);
    void RecountQueues();
    void SortByColumn(int column);
    void ToggleRow(int row);
    void ToggleColumn(int column);
    void BitBtnUploadClick();
    void BitBtnStopASAPClick();
    void BitBtnExitClick();
    // A termination request (SIGTERM, SIGINT) while the window is open: no question is asked. A
    // run under way is cut short: the transfers stop sending records and abort their loader,
    // every thread stops waiting, and each display that may be in its loader is sent the abort
    // and the return to its application; then the window is left with its reports and the
    // program is asked to quit. True while that run winds down: the window ends the program
    // itself, and nothing else may quit before. A window with no run under way leaves at once.
    // Called before the open boxes and modal windows are ended (this window is one of them) and
    // before the main window closes.
    bool EndForTermination();
    void LogQueueEvent(int queue, const std::string& text);
    void ShowElapsedTime(int queue);
    void ShowEstimatedTime(int queue);
    // The queue grid's texts, row 0 the captions (the CSV summary's source).
    std::vector<std::vector<std::string>> QueueGridRows() const;
    // Shows the grid model in the table.
    void ShowGrid();
    // The table paints every cell from Grid; its model holds the text each cell shows (a
    // module's mark or percentage, not the grid's code), so that a cell can be read, copied or
    // announced as it is seen. The tick refreshes it with the painting.
    void ShowGridTexts();
    // The text a cell of the grid shows (display rows 1..DisplayRows).
    std::string CellText(int row, int column) const;

    // --- The control tick and its helpers.
    void TimerUploadControlTimer();
    void TimerQTimer(int queue);
    void SendLoaderCommand(int queue, bool closeAfter, const std::string& command);
    void SelectModuleFile(int queue, std::string& name, const std::string& action,
                          std::string& path);
    bool LoadModule(int queue);
    // Both run on the queue's link opener, never on the user-interface thread: they wait (the
    // connect up to timeoutMs, the port 500 ms for a previous user to let go) and touch no widget.
    bool ConnectEthernet(int queue, const std::string& ip, const std::string& ipPort, int timeoutMs,
                         const std::function<bool()>& cancelled = {});
    bool OpenComPort(int queue, const std::string& port, const std::string& settings);
    // The queue's link is open: its port, or its connected socket.
    bool LinkOpen(int queue) const;

    // The I/O log line and main-log entry of a queue step.
    void QueueInfo(int queue, const std::string& text);
    void QueueError(int queue, const std::string& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void StepQueue(int q);
    void StepStopPending(int q);
    void BeginLinkOpen(int q);
    bool StepLinkPending(int q);
    void StartLoader(int q);
    void StepWantNextDisplay(int q);
    void StepRebootWait(int q);
    void StepStartPending(int q);
    void StepWantNextModule(int q);
    void StepLoadPending(int q);
    void StepBurnPending(int q);
    void StepTransferDone(int q);
    void CloseRemainingModules(int q, const std::string& text);
    void CloseRowModules(int q, int row, const std::string& text);
    void FailModule(int q, const std::string& status);
    // Fails the queue's current module when another module of its display takes its area.
    bool RefuseSharedArea(int q);
    void CompleteQueue(int q);
    void EndRun();
    void PlayCompletionSound();
    void SetStatus(int q, const std::string& text);
    void StepProgress(QProgressBar* bar);
    void SetCell(int row, int column, const std::string& text);
    void SetReportCell(int row, int column, const std::string& text);
    void FakeStop(int q);
    // The display's loader did not start: its remaining modules fail, the queue moves on.
    void SkipDisplayLoaderFailed(int q);
    // Stop ASAP before the display's loader was started: its remaining modules are skipped.
    void SkipDisplayStopASAP(int q);
    // Asks every thread of every queue to stop, then joins them all.
    void StopThreads();
    void AskThreadsToStop();
    // Closes the queue's link (port or socket), whoever opened it; no thread may work on it.
    void CloseQueueLink(int q);
    // A termination request: the module under way failed, the queue's remaining modules are
    // skipped.
    void SkipRestForTermination(int q);
    // The control tick's step while a termination request winds the run down: once the queue's
    // threads have stopped, its display is returned to its application and the queue completes.
    void StepTermination(int q);
    // Leaves the window at the end of a termination request: the reports as Exit writes them
    // (the workbook not opened), then the close and the quit that waited for the run.
    void FinishTermination();
    bool terminating_ = false;
    int ScaledMs(int ms) const;
    bool activated_ = false;
};

// A span of time as the window's time labels show it ("1 hour, 2 mins, 3 seconds.").
std::string SpanText(qint64 seconds);

extern TFormSequencedUpload* FormSequencedUpload;
