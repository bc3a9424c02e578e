/*
 * Shows the Activity Summary dialog, a read-only table of recent display accesses.
 * TFormKVR::AddActivityRow passes each event to AddRow, which stores it in an ActivityGrid.
 * ShowRow copies one grid row into the table, and ReportRows copies all grid rows for the CSV and
 * workbook exports. The global FormActivity points at the dialog, and the menu helpers check it
 * and the main window's menu action for null before use. Column widths are set once, in
 * FormCreate.
 */
#include "upload/unitactivitysummary.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <algorithm>

#include "locations/unitkvrmain.h"
#include "platform/prompter.h"
#include "platform/text.h"
#include "shell/unitfixwin.h"
#include "upload/reports.h"

TFormActivity* FormActivity = nullptr;

TFormActivity::TFormActivity(QWidget* parent) : QDialog(parent) {
    FormActivity = this;  // created with the main window: its global is set first
    setWindowTitle("Activity Summary");
    StringGridRecentDisplayAccess = new QTableWidget(0, ActivityColumnCount, this);
    StringGridRecentDisplayAccess->setGeometry(8, 8, 854, 257);
    StringGridRecentDisplayAccess->verticalHeader()->hide();
    StringGridRecentDisplayAccess->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGridRecentDisplayAccess->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    StringGridRecentDisplayAccess->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BitBtnCSV = new QPushButton("Save as CSV", this);
    BitBtnCSV->setGeometry(8, 275, 120, 30);
    BitBtnExcel = new QPushButton("Copy to Excel", this);
    BitBtnExcel->setGeometry(136, 275, 120, 30);
    BitBtnExit = new QPushButton("Done", this);
    BitBtnExit->setGeometry(742, 275, 120, 30);
    MemoRecentSerialNumbers = new QPlainTextEdit(this);
    MemoRecentSerialNumbers->hide();
    MemoCSV = new QPlainTextEdit(this);
    MemoCSV->hide();
    connect(BitBtnExit, &QPushButton::clicked, this, &TFormActivity::BitBtnExitClick);
    connect(BitBtnCSV, &QPushButton::clicked, this, &TFormActivity::BitBtnCSVClick);
    connect(BitBtnExcel, &QPushButton::clicked, this, &TFormActivity::BitBtnExcelClick);
    resize(870, 313);
    FormCreate();
    // AllowResize is raised only while FixForm runs and lowered once it returns.
    AllowResize = true;
    if (FormFixWin) FormFixWin->FixForm(this);
    AllowResize = false;
}

TFormActivity::~TFormActivity() = default;

// Returns a column's measured width: 0 for columns 0 and 1, so their set width stands. Column 2
// measures a 12-character serial number, ActivityConnect a date and time, every other column a
// time. 12 px of cell margin is added.
int ActivityColumnFit(const QFont& font, int column) {
    // The widest texts each column holds: a serial number, a date and time, a time.
    const ActivityStamp sample{2026, 12, 30, 20, 58, 58};
    std::string text = ActivityTimeText(sample);
    if (column == 2) text = "AAC000000000";
    if (column == ActivityConnect) text = ActivityDateText(sample) + " " + ActivityTimeText(sample);
    if (column < 2) return 0;
    constexpr int CellMargins = 12;
    return QFontMetrics(font).horizontalAdvance(L1(text)) + CellMargins;
}

void TFormActivity::FormCreate() {
    QTableWidget* table = StringGridRecentDisplayAccess;
    QStringList titles;
    int total = 0;
    for (int c = 0; c < ActivityColumnCount; ++c) {
        titles << ActivityColumns[c].Title;
        // The measured width only widens a column; it never goes below the width in
        // ActivityColumns.
        const int width = std::max(ActivityColumns[c].Width, ActivityColumnFit(table->font(), c));
        table->setColumnWidth(c, width);
        total += width;
    }
    table->setHorizontalHeaderLabels(titles);
    // The table has no horizontal scroll bar: it is made wide enough for every column.
    const int needed = total + 2 * table->frameWidth() +
                       table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    if (needed > table->width()) {
        table->resize(needed, table->height());
        // Keeps the Done button's right edge on the table's right edge after widening.
        BitBtnExit->move(table->geometry().right() + 1 - BitBtnExit->width(), BitBtnExit->y());
    }
    CurrentRow = 0;
    QFont font = MemoCSV->font();
    font.setPointSize(4);
    MemoCSV->setFont(font);
}

void TFormActivity::BitBtnExitClick() {
    close();
}

// Exports come from the grid, not from the table's items.
ReportGrid TFormActivity::ReportRows() const {
    ReportGrid rows;
    for (const ActivityGrid::Row& row : grid_.Rows()) rows.emplace_back(row.begin(), row.end());
    return rows;
}

void TFormActivity::BitBtnCSVClick() {
    const std::string path = ReportPath("KVRActivitySummary", ".csv");
    std::string why;
    // On failure the reason SaveCsvReport gives is shown and no success message follows.
    if (!SaveCsvReport(path, ReportRows(), MemoCSV, why)) {
        platform::Prompt().MessageBox(why, "Report Not Saved.", platform::MsgIcon::Warning,
                                      platform::MbOk);
        return;
    }
    platform::Prompt().MessageBox("Report saved as: " + path + ".", "Report Saved.",
                                  platform::MsgIcon::None, platform::MbOk);
}

void TFormActivity::BitBtnExcelClick() {
    WorkbookReport report;
    report.templatePath = TemplatePath("mrpAct.dat");
    report.reportPath = ReportPath("KVRActivitySummary", ".xls");
    report.grid = ReportRows();
    report.columns = ActivityColumnCount;
    MakeWorkbookReport(report, isVisible());
}

// Grid row n is shown as table row n-1; the table grows only when it has fewer than n rows, and
// existing items are reused.
void TFormActivity::ShowRow(int row) {
    QTableWidget* table = StringGridRecentDisplayAccess;
    if (table->rowCount() < row) table->setRowCount(row);
    const ActivityGrid::Row& cells = grid_.Rows()[row];
    for (int c = 0; c < ActivityColumnCount; ++c) {
        QTableWidgetItem* item = table->item(row - 1, c);
        if (!item) table->setItem(row - 1, c, item = new QTableWidgetItem);
        item->setText(L1(cells[c]));
    }
}

void TFormActivity::AddRow(int slot, const display* d, const std::string& text, int kind,
                           const ActivityStamp& when) {
    // The text is always kept in the hidden memo, even when no display is given and no grid row is
    // added.
    MemoRecentSerialNumbers->appendPlainText(L1(text));
    if (!d) return;
    // Serial displays are shown with their port and speed, network displays with their address and
    // port.
    const std::string& address = d->IsSerial ? d->SerialPort : d->IPAddress;
    const std::string& port = d->IsSerial ? d->Baud : d->IPPort;
    const int row = grid_.Add(slot, address, port, text, kind, when);
    if (kind == ActivityConnect) SetActivitySummaryMenu(true);
    CurrentRow = grid_.CurrentRow();
    // A row of 0 or less from Add means nothing new to show.
    if (row > 0) ShowRow(row);
}

bool ActivitySummaryMenuEnabled() {
    return FormActivity && FormActivity->MenuEnabled;
}

// The flag and the menu action are set apart, so either may be missing.
void SetActivitySummaryMenu(bool on) {
    if (FormActivity) FormActivity->MenuEnabled = on;
    if (FormKVR && FormKVR->ActivitySummary1) FormKVR->ActivitySummary1->setEnabled(on);
}

void DisableActivitySummaryMenu() {
    SetActivitySummaryMenu(false);
}

void TFormKVR::AddActivityRow(const std::string& text, int kind) {
    if (!FormActivity) return;
    const ActivityStamp when = CurrentStamp();
    // An out-of-range selection passes no display, so the text reaches only the hidden memo.
    const bool selected = SelectedDisplay >= 0 && SelectedDisplay < MaxDisplays;
    FormActivity->AddRow(SelectedDisplay, selected ? &Displays[SelectedDisplay] : nullptr, text,
                         kind, when);
}
