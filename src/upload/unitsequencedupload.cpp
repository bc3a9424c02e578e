/*
 * The sequenced firmware upload window. It lets the user pick displays and modules in a grid whose
 * rows are split among colour-coded queues, then runs the uploads from timers. Grid holds every
 * cell text. The table widget only mirrors it through ShowGridTexts, and a delegate paints each
 * cell from Grid through StringGridSQDrawCell. Each queue owns its link, loader and upload
 * threads, and shares a QueueShared block with them whose atomics (lines sent, loader busy,
 * socket) are read here. FormActivate rebuilds the grid on each opening and BitBtnUploadClick
 * starts the control timer. EndForTermination and StepTermination wind a run down when the program
 * ends, and Exit or termination writes the reports.
 */
#include "upload/unitsequencedupload.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/sockets.h"
#include "platform/text.h"
#include "shell/inputrules.h"
#include "shell/unitfixwin.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "upload/loaderprotocol.h"
#include "upload/reports.h"

// Set by the constructor, so other windows reach this one through it as soon as it exists.
TFormSequencedUpload* FormSequencedUpload = nullptr;

using namespace sqgrid;

namespace {

// The table shows the model: every cell is drawn by the window from Grid.
class SQCellDelegate : public QStyledItemDelegate {
public:
    // Parented to the window, so Qt deletes the delegate with it; form_ is only borrowed.
    explicit SQCellDelegate(TFormSequencedUpload* form) : QStyledItemDelegate(form), form_(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Table row 0 is grid row 1, because grid row 0 holds the captions that the horizontal
        // header shows.
        form_->StringGridSQDrawCell(painter, index.column(), index.row() + 1, option.rect);
    }

private:
    TFormSequencedUpload* form_;
};

// QColor::fromRgb ignores the alpha byte of a QRgb, so colour tables written as 0xRRGGBB give
// opaque colours.
QColor Rgb(unsigned rgb) {
    return QColor::fromRgb(QRgb(rgb));
}

}  // namespace

// Splits a span into hours, minutes and seconds; hours are left out when zero and negative spans
// count as 0. Example: 3725 gives h 1, m 2, s 5, which yields "1 hour, 2 mins, 5 seconds.".
std::string SpanText(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    std::string text;
    if (h == 1) text = "1 hour, ";
    if (h > 1) text = std::to_string(h) + " hours, ";
    text += std::to_string(m) + (m == 1 ? " min, " : " mins, ");
    text += std::to_string(s) + (s == 1 ? " second. " : " seconds.");
    return text;
}

TFormSequencedUpload::TFormSequencedUpload(QWidget* parent) : QDialog(parent) {
    FormSequencedUpload = this;  // created with the main window: its global is set first
    setWindowTitle("Sequenced FirmWare Upload");
    setModal(true);
    // Starts with no rows; ShowGrid sets the row count from Grid once it is built.
    StringGridSQ = new QTableWidget(0, Columns, this);
    StringGridSQ->setGeometry(8, 8, 919, 300);
    StringGridSQ->verticalHeader()->hide();
    StringGridSQ->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGridSQ->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    StringGridSQ->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridSQ->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridSQ->setItemDelegate(new SQCellDelegate(this));
    StringGridSQ->verticalHeader()->setDefaultSectionSize(32);
    // The signal gives a table row, which is turned into a grid row the same way the delegate
    // does.
    connect(StringGridSQ, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { StringGridSQDblClick(row + 1, column); });
    connect(StringGridSQ->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            &TFormSequencedUpload::StringGridSQHeaderDblClick);

    // Panels sit side by side 232 px apart, so queue 0 starts at x 8 and queue 3 at x 704.
    for (int q = 0; q < MaxQueues; ++q) {
        auto* panel = new QGroupBox(QString("Queue %1").arg(q + 1), this);
        panel->setGeometry(8 + q * 232, 316, 226, 244);
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, Rgb(QueueRgb[q]));
        panel->setPalette(pal);
        PanelQueue[q] = panel;
        // Plain text, so display names and serial numbers are never read as rich text.
        auto label = [panel](int x, int y, int w, const QString& text = {}) {
            auto* l = new QLabel(text, panel);
            l->setTextFormat(Qt::PlainText);
            l->setGeometry(x, y, w, 18);
            return l;
        };
        label(8, 20, 60, "Displays:");
        LabelDisplaysIn[q] = label(70, 20, 40);
        label(116, 20, 60, "Modules:");
        LabelModulesIn[q] = label(176, 20, 44);
        LabelDisplay[q] = label(8, 40, 212);
        LabelSerial[q] = label(8, 58, 212);
        LabelStatus[q] = label(8, 76, 212);
        ProgressBarModules[q] = new QProgressBar(panel);
        ProgressBarModules[q]->setGeometry(8, 98, 210, 14);
        ProgressBarDisplay[q] = new QProgressBar(panel);
        ProgressBarDisplay[q]->setGeometry(8, 116, 210, 14);
        for (QProgressBar* bar : {ProgressBarModules[q], ProgressBarDisplay[q]})
            bar->setTextVisible(false);
        // A time of hours, minutes and seconds is wider than the panel: two lines each.
        for (auto [times, y] :
             {std::pair{&LabelElapsed, 134}, {&LabelEstTime, 168}, {&LabelElapsedDisplays, 202}}) {
            // Stores the label in the member array that the pair points to, so one loop fills all
            // three arrays.
            QLabel* l = (*times)[q] = label(8, y, 212);
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            l->resize(212, 34);
        }
        // Single shot: each timeout runs TimerQTimer(q) once and fires again only if the timer is
        // started again.
        TimerQ[q] = new QTimer(this);
        TimerQ[q]->setSingleShot(true);
        connect(TimerQ[q], &QTimer::timeout, this, [this, q] { TimerQTimer(q); });
    }

    BitBtnUpload = new QPushButton("Upload", this);
    BitBtnUpload->setGeometry(8, 570, 120, 30);
    BitBtnStopASAP = new QPushButton("Stop ASAP", this);
    BitBtnStopASAP->setGeometry(136, 570, 120, 30);
    ImageStopping = new QLabel("Stopping...", this);
    ImageStopping->setGeometry(264, 570, 120, 30);
    BitBtnExit = new QPushButton("Exit", this);
    BitBtnExit->setGeometry(807, 570, 120, 30);
    // Hidden. It only gathers the CSV lines that the report writer puts in it.
    MemoCSV = new QPlainTextEdit(this);
    MemoCSV->hide();
    connect(BitBtnUpload, &QPushButton::clicked, this, &TFormSequencedUpload::BitBtnUploadClick);
    connect(BitBtnStopASAP, &QPushButton::clicked, this,
            &TFormSequencedUpload::BitBtnStopASAPClick);
    connect(BitBtnExit, &QPushButton::clicked, this, &TFormSequencedUpload::BitBtnExitClick);
    // Leaving by Escape or the close box writes the reports as Exit does; during a run Exit is
    // disabled and the close guard answers them.
    inputrules::CloseWith(this, BitBtnExit);

    // Repeating, unlike the queue timers. Upload starts it at one (scaled) second and termination
    // restarts it faster.
    TimerUploadControl = new QTimer(this);
    connect(TimerUploadControl, &QTimer::timeout, this,
            &TFormSequencedUpload::TimerUploadControlTimer);

    resize(935, 608);
    // Runs after every widget exists, since it changes MemoCSV and the stop controls. AllowResize
    // is true only while FixForm adjusts the window.
    FormCreate();
    AllowResize = true;
    if (FormFixWin) FormFixWin->FixForm(this);
    AllowResize = false;
}

TFormSequencedUpload::~TFormSequencedUpload() {
    // Threads are stopped before the members they use are destroyed.
    StopThreads();
}

void TFormSequencedUpload::StopThreads() {
    // No thread outlives the window. All are asked to stop (a connect under way gives up at
    // once, a queue thread at its next check) before any is joined: a queue's transfer would
    // otherwise go on sending records while another queue's thread is waited for.
    AskThreadsToStop();
    // Releasing each owner waits for its thread, one queue after another.
    for (SequenceQueue& queue : Queues) {
        queue.LinkOpener.reset();
        queue.LoaderThread.reset();
        queue.UploadThread.reset();
    }
}

// Terminate only asks. Empty owners (never started or already released) are skipped, and the casts
// let the three thread types share one loop.
void TFormSequencedUpload::AskThreadsToStop() {
    for (SequenceQueue& queue : Queues)
        for (platform::Worker* worker : {static_cast<platform::Worker*>(queue.LinkOpener.get()),
                                         static_cast<platform::Worker*>(queue.LoaderThread.get()),
                                         static_cast<platform::Worker*>(queue.UploadThread.get())})
            if (worker) worker->Terminate();
}

// Closes both the serial port and the socket of queue q; calling it again does no harm.
void TFormSequencedUpload::CloseQueueLink(int q) {
    sq::QueueShared& shared = *Queues[q].Shared;
    if (shared.Port.IsOpen()) shared.Port.Close();
    shared.PortOpen = false;
    // exchange takes the socket and leaves -1 in one step, so only one caller gets the number to
    // close; a second call finds -1 and closes nothing.
    const int s = shared.Socket.exchange(-1);
    shared.Connected = false;
    // The closing is logged only when SocketClose reports success.
    if (s >= 0 && platform::SocketClose(s))
        QueueInfo(q, "Socket " + std::to_string(s) + " closed.");
}

void TFormSequencedUpload::FormCreate() {
    QFont font = MemoCSV->font();
    // The hidden CSV memo gets a 4-point font; the stop controls stay hidden until a run starts.
    font.setPointSize(4);
    MemoCSV->setFont(font);
    BitBtnStopASAP->hide();
    ImageStopping->hide();
}

// Scales a delay by the platform time scale and never returns less than 1 ms. Example: 1000 ms at
// scale 0.5 gives 500, and at scale 0.0001 gives 1.
int TFormSequencedUpload::ScaledMs(int ms) const {
    return std::max(1, int(ms * platform::TimeScale()));
}

void TFormSequencedUpload::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Built once per opening: focus coming back from a message box is not a new opening. A run
    // in progress is never rebuilt (FormActivate refuses).
    if (!activated_) FormActivate();
    activated_ = true;
}

void TFormSequencedUpload::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Shown again after being hidden is a new opening; minimising is not.
    if (!event->spontaneous()) activated_ = false;
}

// The close box and Escape (reject) both go through FormCloseQuery, so they are refused in the
// same cases.
void TFormSequencedUpload::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormSequencedUpload::reject() {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) return;
    QDialog::reject();
}

// Refuses a close silently while a terminating run winds down and with a warning during any other
// run. Otherwise it allows the close and restarts the main window's one-second timer that
// FormActivate stopped.
void TFormSequencedUpload::FormCloseQuery(bool& canClose) {
    if (SequenceRunning && terminating_) {
        // The run is winding down for a termination request; the window closes itself then.
        canClose = false;
        return;
    }
    if (SequenceRunning) {
        platform::Prompt().MessageBox(
            "Attempting to close while uploading firmware. Exiting the aplication now may leave "
            "the displays in an undetermined state which may require an engineer to visit the "
            "display to correct the problem.",
            "Warning", platform::MsgIcon::Warning, platform::MbCancel);
        canClose = false;
        return;
    }
    if (FormKVR && FormKVR->TimerOncePerSecond) FormKVR->TimerOncePerSecond->start();
}

// Resets the window for a new opening: the buttons, the timers, each queue's state and labels, and
// a fresh grid. It does nothing during a run, so a run's grid is never rebuilt.
void TFormSequencedUpload::FormActivate() {
    if (SequenceRunning) return;
    if (FormKVR && FormKVR->TimerOncePerSecond) FormKVR->TimerOncePerSecond->stop();
    SequenceHasRun = false;
    BitBtnUpload->setEnabled(true);
    BitBtnExit->setEnabled(true);
    BitBtnStopASAP->hide();
    ImageStopping->hide();
    TimerUploadControl->stop();
    for (int q = 0; q < MaxQueues; ++q) {
        TimerQ[q]->stop();
        SequenceQueue& queue = Queues[q];
        // A queue's previous threads have finished (the run ended); their links are closed.
        queue.LinkOpener.reset();
        queue.LoaderThread.reset();
        queue.UploadThread.reset();
        // Assigning a fresh SequenceQueue returns every other field to its default. The same
        // shared block is put back, and its fields are then reset one by one.
        std::shared_ptr<sq::QueueShared> shared = queue.Shared;
        queue = SequenceQueue();
        queue.Shared = shared;
        shared->LoaderBusy = false;
        shared->LoaderResult = false;
        shared->TransferDone = false;
        shared->TransferResult = false;
        shared->LinesSent = 0;
        shared->LoaderKind = -1;
        shared->SetSerialNumber("");
        // Closes any port or socket a previous run left open.
        CloseQueueLink(q);
        for (QLabel* l : {LabelDisplay[q], LabelSerial[q], LabelElapsedDisplays[q], LabelElapsed[q],
                          LabelEstTime[q], LabelStatus[q]})
            l->clear();
    }

    // toInt gives 0 for text that is not a number; 4 is used when there is no settings window.
    int maxQueues = FormSettings ? FormSettings->ComboBoxMaxQueues->currentText().toInt() : 4;
    BuildResult built{};
    // Build fills Grid from the main window's displays and types. Without those windows the grid
    // is cleared and has no display rows.
    if (FormKVR && FormDefine) {
        built = Build(Grid, FormKVR->Displays, FormKVR->HighestDisplay, FormDefine->DisplayTypes,
                      maxQueues);
    } else {
        Grid.Clear();
    }
    ShowGrid();
    RecountQueues();
    if (built.refused > 0) {
        std::string text =
            "This location has more addressed displays than one sequenced upload "
            "can take (" +
            std::to_string(MaxDisplayRows) + "). " + std::to_string(built.refused) +
            " displays were left out of this upload.";
        // Queue 99 logs the text without a queue prefix.
        LogQueueEvent(99, text);
        if (FormIOLog) FormIOLog->AddError(text);
        platform::Prompt().MessageBox(text, "Sequenced FirmWare Upload", platform::MsgIcon::Warning,
                                      platform::MbOk);
    }
}

// The title row is not a table row: the table gets DisplayRows rows and the captions go to the
// header.
void TFormSequencedUpload::ShowGrid() {
    QStringList captions;
    for (int c = 0; c < Columns; ++c) {
        captions << Captions[c];
        StringGridSQ->setColumnWidth(c, Widths[c]);
    }
    StringGridSQ->setHorizontalHeaderLabels(captions);
    StringGridSQ->setRowCount(Grid.DisplayRows);
    ShowGridTexts();
    StringGridSQ->viewport()->update();
}

// The callback gives a queue's share of lines sent, in percent. The product uses 64 bits so that
// sent * 100 cannot overflow int. Example: 250 of 1000 lines gives 25, and a queue with no lines
// gives 0.
std::string TFormSequencedUpload::CellText(int row, int column) const {
    const std::string& cell = Grid.Cells[row][column];
    // An empty cell is painted as "_" (and logged by the painting).
    return ShownText(cell.empty() ? "_" : cell, column, [this](int queue) {
        const int sent = Queues[queue].Shared->LinesSent.load();
        const int total = Queues[queue].HexLineCount;
        return total > 0 ? int(qint64(sent) * 100 / total) : 0;
    });
}

// Items are created on first use and their text is set only when it differs, so unchanged cells
// are not touched. Grid row r goes to table row r - 1.
void TFormSequencedUpload::ShowGridTexts() {
    for (int r = 1; r <= Grid.DisplayRows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            const QString text = L1(CellText(r, c));
            QTableWidgetItem* item = StringGridSQ->item(r - 1, c);
            if (!item) {
                StringGridSQ->setItem(r - 1, c, new QTableWidgetItem(text));
            } else if (item->text() != text) {
                item->setText(text);
            }
        }
    }
}

// After the counts are recomputed, panels of queues with no displays are hidden. The others get
// their counts, zeroed bars and cleared times.
void TFormSequencedUpload::RecountQueues() {
    sqgrid::RecountQueues(Grid);
    for (int q = 0; q < MaxQueues; ++q) {
        bool any = Grid.QueueDisplays[q] > 0;
        PanelQueue[q]->setVisible(any);
        if (!any) continue;
        LabelDisplaysIn[q]->setText(QString::number(Grid.QueueDisplays[q]));
        LabelModulesIn[q]->setText(QString::number(Grid.QueueModules[q]));
        ProgressBarModules[q]->setValue(0);
        ProgressBarDisplay[q]->setValue(0);
        LabelElapsed[q]->clear();
        LabelEstTime[q]->clear();
    }
    ShowGridTexts();
    StringGridSQ->viewport()->update();
}

// Ignored during a run and outside the display rows. A double click left of the module columns
// toggles the whole row, otherwise only that cell; the queues are recounted only when something
// changed.
void TFormSequencedUpload::StringGridSQDblClick(int row, int column) {
    if (SequenceRunning || row < 1 || row > Grid.DisplayRows) return;
    bool changed = column < FirstModuleColumn ? sqgrid::ToggleRow(Grid, row)
                                              : sqgrid::ToggleCell(Grid, row, column);
    if (changed) RecountQueues();
}

// The column is recorded. Caption columns sort the grid and module columns toggle the whole
// column.
void TFormSequencedUpload::StringGridSQHeaderDblClick(int column) {
    if (SequenceRunning) return;
    HeaderClicked = true;
    ClickedColumn = column;
    if (column < FirstModuleColumn) {
        SortByColumn(column);
    } else {
        ToggleColumn(column);
    }
}

void TFormSequencedUpload::SortByColumn(int column) {
    sqgrid::SortByColumn(Grid, column);
    RecountQueues();
}

void TFormSequencedUpload::ToggleRow(int row) {
    if (sqgrid::ToggleRow(Grid, row)) RecountQueues();
}

void TFormSequencedUpload::ToggleColumn(int column) {
    if (sqgrid::ToggleColumn(Grid, column)) RecountQueues();
}

// Paints one grid cell (grid row, not table row). Caption cells get the queue colour, a module
// cell in transfer gets a bar rising with the lines sent, and other module cells a coloured badge.
void TFormSequencedUpload::StringGridSQDrawCell(QPainter* painter, int column, int row,
                                                const QRect& rect) {
    if (row < 1 || row > Grid.DisplayRows || column < 0 || column >= Columns) return;
    std::string& text = Grid.Cells[row][column];
    if (text.empty()) {
        std::string message = "StringGridSQ->Cells Empty. Col:" + std::to_string(column) +
                              " Row:" + std::to_string(row) + ".";
        if (FormLog) FormLog->AddToLog(true, 0, "SQ_ERROR", message, true, true);
        if (FormIOLog) FormIOLog->AddError(message);
        // text refers into Grid, so the empty cell is repaired in the model itself and is logged
        // only the first time it is painted.
        text = "_";
    }
    // The text drawn is the one the table's model holds.
    const QString shown = L1(CellText(row, column));
    // A queue below 0 means the row belongs to no queue, and its caption cells stay grey.
    const int queue = Grid.RowQueue[row];
    painter->save();
    QFont font = StringGridSQ->font();
    font.setBold(column == 0);
    painter->setFont(font);
    QColor back = Rgb(GreyRgb);
    if (column < FirstModuleColumn && queue >= 0) back = Rgb(QueueRgb[queue]);
    painter->fillRect(rect, back);
    painter->setPen(QColor(0xC0, 0xC0, 0xC0));
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->setPen(Qt::black);
    if (column < FirstModuleColumn) {
        painter->drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, shown);
        // A red dot in the second column marks a display that the main window has connected.
        if (column == 1 && FormKVR) {
            int slot = Grid.RowDisplay[row];
            if (slot >= 0 && slot < MaxDisplays && FormKVR->Displays[size_t(slot)].Connected) {
                painter->setBrush(Qt::red);
                painter->drawEllipse(QRect(rect.left() + 70, rect.top() + 4, 12, 12));
            }
        }
        painter->restore();
        return;
    }
    // A cell that is NotAvailable keeps the plain grey background with no text.
    if (text != NotAvailable) {
        QRect badge(rect.left() + 4, rect.top() + 4, rect.width() - 8, rect.height() - 8);
        // TransferQueue gives the queue whose transfer the text marks, or below 0. Example: a 32
        // px cell with 16 of 64 lines sent gets an 8 px bar; the clamp keeps it inside the cell.
        if (const int owner = TransferQueue(text); owner >= 0) {
            const int sent = Queues[owner].Shared->LinesSent.load();
            const int total = Queues[owner].HexLineCount;
            int height = total > 0 ? int(qint64(rect.height()) * sent / total) : 0;
            height = std::clamp(height, 0, rect.height());
            painter->fillRect(QRect(rect.left(), rect.bottom() - height + 1, rect.width(), height),
                              Rgb(queue >= 0 ? QueueRgb[queue] : GreyRgb).darker(115));
            painter->drawText(QPoint(rect.left() + 20, rect.top() + 20), shown);
        } else {
            // Any text not listed below gets the green badge.
            QColor colour(0x38, 0x8E, 0x3C);
            if (text == Required) {
                colour = QColor(0x2E, 0x7D, 0xD2);
            } else if (text == NotSelected) {
                colour = QColor(0x9E, 0x9E, 0x9E);
            } else if (text == "NAK") {
                colour = QColor(0xD3, 0x2F, 0x2F);
            } else if (text == "?") {
                colour = QColor(0xF5, 0xA6, 0x23);
            }
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(colour);
            painter->setPen(Qt::NoPen);
            painter->drawRoundedRect(badge, 5, 5);
            painter->setPen(Qt::white);
            QFont bold = font;
            bold.setBold(true);
            painter->setFont(bold);
            painter->drawText(badge, Qt::AlignCenter, shown);
        }
    }
    painter->restore();
}

void TFormSequencedUpload::BitBtnUploadClick() {
    // Refused while any display is connected. Only the first connected display is named: its
    // address, followed by ":" and its name when it has one.
    if (FormKVR) {
        for (int i = 0; i <= FormKVR->HighestDisplay && i < MaxDisplays; ++i) {
            const display& d = FormKVR->Displays[size_t(i)];
            if (!d.Connected) continue;
            std::string who = d.Address + (d.Name.empty() ? "" : ":" + d.Name);
            platform::Prompt().MessageBox("Currently connected to Display " + who +
                                              ".\nDisconnect from all displays before continuing.",
                                          "Warning", platform::MsgIcon::Warning, platform::MbOk);
            return;
        }
    }
    StopASAP = false;
    BitBtnStopASAP->show();
    BitBtnStopASAP->setEnabled(true);
    // Clears each queue's run state and progress before the first tick.
    for (int q = 0; q < MaxQueues; ++q) {
        SequenceQueue& queue = Queues[q];
        queue.TransferActive = false;
        queue.Shared->TransferDone = false;
        queue.Shared->TransferResult = false;
        queue.Shared->LinesSent = 0;
        queue.ModuleColumn = queue.CurrentRow = queue.NextRow = -1;
        queue.WantNextDisplay = true;
        queue.QueueComplete = false;
        queue.FinalStop = false;
        ProgressBarModules[q]->setValue(0);
        ProgressBarDisplay[q]->setValue(0);
        // At least 1, because a bar whose maximum and minimum are both 0 shows a busy indicator.
        ProgressBarDisplay[q]->setMaximum(std::max(1, Grid.QueueDisplays[q]));
        ProgressBarModules[q]->setMaximum(std::max(1, Grid.QueueModules[q]));
    }
    BitBtnUpload->setEnabled(false);
    BitBtnExit->setEnabled(false);

    // The report rows are one column wider. The caption columns are copied, index 5 holds the
    // serial number, and module column c lands at c + 1 with NotAvailable and NotSelected spelt
    // out. StringGridModules is only sized here.
    StringGridReport.assign(size_t(Grid.RowCount), std::vector<std::string>(Columns + 1));
    StringGridModules.assign(size_t(Grid.RowCount), std::vector<std::string>(Columns + 1));
    for (int r = 0; r < Grid.RowCount; ++r) {
        auto& report = StringGridReport[size_t(r)];
        for (int c = 0; c < FirstModuleColumn; ++c) report[size_t(c)] = Grid.Cells[r][c];
        report[5] = r == 0 ? "Serial Number" : " - ";
        for (int c = FirstModuleColumn; c < Columns; ++c) {
            const std::string& cell = Grid.Cells[r][c];
            report[size_t(c + 1)] = r > 0 && cell == NotAvailable  ? "Not available."
                                    : r > 0 && cell == NotSelected ? "Not required."
                                                                   : cell;
        }
    }
    // The run is marked last, after every queue and report row is ready.
    SequenceHasRun = true;
    TimerUploadControl->start(ScaledMs(1000));
    SequenceRunning = true;
}

void TFormSequencedUpload::BitBtnStopASAPClick() {
    int answer = platform::Prompt().MessageBox(
        "Request to Abort All Uploads ASAP.\nAre you sure you want to stop uploading?", "Warning",
        platform::MsgIcon::Warning, platform::MbYes | platform::MbNo);
    // The run may have ended while the question was open: there is nothing left to stop.
    if (answer == platform::MbNo || !SequenceRunning) return;
    StopASAP = true;
    BitBtnStopASAP->hide();
    ImageStopping->show();
}

// Copies every grid row, title row 0 included, for the reports.
std::vector<std::vector<std::string>> TFormSequencedUpload::QueueGridRows() const {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < Grid.RowCount; ++r)
        rows.emplace_back(Grid.Cells[r].begin(), Grid.Cells[r].end());
    return rows;
}

void TFormSequencedUpload::BitBtnExitClick() {
    // Exit does nothing during a run; otherwise the reports are written before the window closes.
    if (SequenceRunning) return;
    WriteSequencedExitReports(SequenceHasRun, QueueGridRows(), StringGridReport, StringGridModules,
                              isVisible(), MemoCSV);
    close();
}

// Returns true while a run still has to wind down. A repeated call returns whether the run is
// still going, and a hidden window returns false at once. With no run it writes the reports and
// quits straight away.
bool TFormSequencedUpload::EndForTermination() {
    if (terminating_) return SequenceRunning;
    if (!isVisible()) return false;
    terminating_ = true;
    if (!SequenceRunning) {
        FinishTermination();
        return false;
    }
    const std::string text = "Program ending: aborting the uploads of all queues.";
    LogQueueEvent(99, text);
    if (FormIOLog) FormIOLog->AddInformation(text);
    // Stop ASAP's marks, for a run that is stopping sooner still.
    StopASAP = true;
    BitBtnStopASAP->hide();
    ImageStopping->show();
    // The transfers stop sending records and abort their loader; the loader commands stop
    // waiting for replies. The tick then only returns the displays and completes the queues,
    // more often than once a second: the session that asked may not wait long.
    AskThreadsToStop();
    for (int q = 0; q < MaxQueues; ++q) {
        TimerQ[q]->stop();
        if (!Queues[q].QueueComplete) SkipRestForTermination(q);
    }
    // Restarted at 100 ms (scaled), so the tick ends the queues sooner than once a second.
    TimerUploadControl->start(ScaledMs(100));
    return true;
}

// Ends queue q's run for termination. A module cut off at "?" or at its transfer mark "UP" plus
// the queue index (for example "UP2" for queue 2) becomes NAK and counts as failed. The current
// row and every later row of the queue are closed as skipped.
void TFormSequencedUpload::SkipRestForTermination(int q) {
    SequenceQueue& queue = Queues[q];
    const int row = queue.CurrentRow, column = queue.ModuleColumn;
    if (row >= 1 && row <= Grid.DisplayRows && column >= FirstModuleColumn &&
        column <= LastModuleColumn) {
        // Cut off in its transfer or its burn: the module did not reach the display whole.
        const std::string& cell = Grid.Cells[row][column];
        if (cell == "?" || cell == "UP" + std::to_string(q)) {
            SetCell(row, column, "NAK");
            SetReportCell(row, column + 1, "Failed.");
            ++queue.FailedCount;
            StepProgress(ProgressBarModules[q]);
        }
    }
    CloseRowModules(q, row, "Skipped.");
    // std::max lets a queue with no current row (-1) search from the top. The loop stops when
    // NextDisplayRow returns 0 or less.
    for (int r = Grid.NextDisplayRow(q, std::max(row, 0)); r > 0; r = Grid.NextDisplayRow(q, r)) {
        CloseRowModules(q, r, "Skipped.");
        StepProgress(ProgressBarDisplay[q]);
    }
    QueueError(q, "Program ending - skipping remaining modules.");
    SetStatus(q, "Program ending.");
}

// Does nothing until every thread of queue q has ended. A display that may still be in its loader
// gets stopA and FinalStop; the next call then completes the queue. Any other queue has its link
// closed and is completed at once.
void TFormSequencedUpload::StepTermination(int q) {
    SequenceQueue& queue = Queues[q];
    if (queue.QueueComplete) return;
    const sq::QueueShared& shared = *queue.Shared;
    // Every thread was asked to stop: each ends within moments.
    if ((queue.LinkOpener && !queue.LinkOpener->Finished()) || shared.LoaderBusy.load() ||
        (queue.UploadThread && !queue.UploadThread->Finished()))
        return;
    if (queue.FinalStop) {
        // The return to the application has gone out and the link is closed.
        CompleteQueue(q);
        return;
    }
    // A display between its 'start' and its 'stop' may be in its loader (a 'stop' that has
    // finished, a new link being opened and a reboot after the Loader module all come after
    // the display's return). It gets the abort, then the return, and the link is closed.
    const bool mayBeInLoader = queue.CurrentRow >= 1 && !queue.StopPending && !queue.LinkPending &&
                               !queue.RebootWait &&
                               shared.SerialNumber().size() == size_t(loader::SerialLength) &&
                               shared.LoaderKind.load() != -1;
    if (mayBeInLoader && LinkOpen(q)) {
        SetStatus(q, "Starting Application.");
        QueueInfo(q, "Starting Application.");
        SendLoaderCommand(q, true, "stopA");
        queue.FinalStop = true;
        return;
    }
    CloseQueueLink(q);
    CompleteQueue(q);
}

// Writes the reports as Exit would, but without showing the window, then closes it and ends the
// application's event loop.
void TFormSequencedUpload::FinishTermination() {
    WriteSequencedExitReports(SequenceHasRun, QueueGridRows(), StringGridReport, StringGridModules,
                              false, MemoCSV);
    close();
    QCoreApplication::quit();
}

void TFormSequencedUpload::LogQueueEvent(int queue, const std::string& text) {
    if (!FormLog) return;
    // Queues are logged from 1, so index 0 appears as "Queue: 1".
    std::string message = queue == 99 ? text : "Queue: " + std::to_string(queue + 1) + " " + text;
    FormLog->AddToLog(true, 0, "SQ_INFORMATION", message, true, true);
}

void TFormSequencedUpload::QueueInfo(int queue, const std::string& text) {
    LogQueueEvent(queue, text);
    if (FormIOLog) FormIOLog->AddInformation("Queue: " + std::to_string(queue + 1) + " " + text);
}

void TFormSequencedUpload::QueueError(int queue, const std::string& text) {
    LogQueueEvent(queue, text);
    if (FormIOLog) FormIOLog->AddError("Queue: " + std::to_string(queue + 1) + " " + text);
}

// Module time counts from the module's start and display time from the queue's start.
void TFormSequencedUpload::ShowElapsedTime(int queue) {
    const SequenceQueue& q = Queues[queue];
    QDateTime now = QDateTime::currentDateTime();
    LabelElapsed[queue]->setText(L1("Time elapsed " + SpanText(q.ModuleStart.secsTo(now))));
    LabelElapsedDisplays[queue]->setText(L1("Time elapsed " + SpanText(q.QueueStart.secsTo(now))));
}

// Remaining time is the elapsed time scaled by total over sent, less the elapsed time. Example:
// 120 s for 300 of 1200 lines gives 480 - 120 = 360, shown as "6 mins, 0 seconds.".
void TFormSequencedUpload::ShowEstimatedTime(int queue) {
    const SequenceQueue& q = Queues[queue];
    qint64 e = q.ModuleStart.secsTo(QDateTime::currentDateTime());
    qint64 n = q.Shared->LinesSent.load(), total = q.HexLineCount;
    // No estimate until more than 1 percent is sent (12 of 1000 gives 1, so none). Until then the
    // label keeps its old text.
    if (n <= 0 || total <= 0 || n * 100 / total <= 1) return;
    LabelEstTime[queue]->setText(L1("Est. time remaining: " + SpanText(e * total / n - e)));
}
