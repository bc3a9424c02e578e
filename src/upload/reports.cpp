/*
 * Builds report file paths from the I/O log window's folders and a stamp to the minute. Grids of
 * texts become CSV lines, or a workbook filled from a template. These pieces are wrapped for the
 * sequenced upload's exit. MakeWorkbookReport stamps the location and date into a WorkbookReport
 * before WriteReportWorkbook fills the template. SaveCsvReport shows the CSV text in a memo before
 * writing the file. Failures go to the main log: ERROR for CSV files, INFORMATION for workbooks.
 */
#include "upload/reports.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

#include "locations/unitkvrmain.h"
#include "platform/digits.h"
#include "platform/prompter.h"
#include "platform/text.h"
#include "platform/workbook.h"
#include "shell/settingsstore.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"

namespace {

const char* const MonthNames[12] = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};

// 1st, 2nd, 3rd, 4th ... 20th, 21st, 22nd, 23rd, 24th ... 30th, 31st.
std::string Ordinal(int day) {
    const int last = day % 10;
    // The 11th to 13th of each hundred take "th" whatever their last digit: 11 % 10 is 1, but teen
    // wins and gives "11th", while 21 gives "21st" and 112 gives "112th".
    const bool teen = day % 100 >= 11 && day % 100 <= 13;
    const char* suffix = teen        ? "th"
                         : last == 1 ? "st"
                         : last == 2 ? "nd"
                         : last == 3 ? "rd"
                                     : "th";
    return std::to_string(day) + suffix;
}

// A row or column outside the grid reads as the static empty string, so a short or ragged grid
// gives blank cells; the static lives on, so the returned reference stays valid.
const std::string& Cell(const ReportGrid& grid, size_t row, size_t column) {
    static const std::string none;
    return row < grid.size() && column < grid[row].size() ? grid[row][column] : none;
}

void Log(const char* type, const std::string& text) {
    if (FormLog) FormLog->AddToLog(true, 0, type, text, true, true);
}

}  // namespace

std::string ReportPath(const std::string& name, const std::string& extension) {
    // Without the I/O log window the folder is a relative "reports", e.g.
    // reports/KVRReport202612060905.xls.
    const std::string folder = FormIOLog ? FormIOLog->ReportsFolder : std::string("reports");
    return folder + "/" + name + ReportFileStamp(CurrentStamp()) + extension;
}

std::string TemplatePath(const std::string& file) {
    return (FormIOLog ? FormIOLog->ImagesFolder : std::string("images")) + "/" + file;
}

bool SaveCsvReport(const std::string& path, const ReportGrid& grid, QPlainTextEdit* memo,
                   std::string& why) {
    const std::string lines = CsvLines(grid);
    // The memo is filled before the file is written, so it shows the lines even when the save
    // fails.
    if (memo) memo->setPlainText(L1(lines));
    if (settingsstore::ReplaceFile(path, lines, why)) return true;
    Log("ERROR", "CSV report not saved. " + why);
    return false;
}

std::string MakeWorkbookReport(WorkbookReport report, bool windowVisible) {
    // The location and date are always overwritten here, whatever the caller put in them; a
    // missing main window or location edit gives an empty location.
    report.location = FormKVR && FormKVR->EditLocation ? StdL1(FormKVR->EditLocation->text()) : "";
    report.dateText = ReportDateText(CurrentStamp());
    std::string why;
    if (!WriteReportWorkbook(report, why)) {
        Log("INFORMATION", "Excel report not made: " + why + ".");
        return {};
    }
    // A missing settings form counts as unchecked; the document is opened only when the box is
    // checked and the window is visible.
    const bool show = FormSettings && FormSettings->CheckBoxShowExcel->isChecked();
    if (show && windowVisible) platform::Prompt().OpenDocument(report.reportPath);
    return report.reportPath;
}

ActivityStamp CurrentStamp() {
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date().year(), now.date().month(),  now.date().day(),
            now.time().hour(), now.time().minute(), now.time().second()};
}

std::string ReportFileStamp(const ActivityStamp& when) {
    // The year is unpadded, then month, day, hour and minute take two digits each; seconds are
    // left out, so two reports of one name made within the same minute get the same path.
    return std::to_string(when.Year) + TwoDigits(when.Month) + TwoDigits(when.Day) +
           TwoDigits(when.Hour) + TwoDigits(when.Minute);
}

std::string ReportDateText(const ActivityStamp& when) {
    // A month outside 1..12 leaves the name empty, e.g. "6th, , 2026", instead of indexing outside
    // MonthNames.
    const std::string month = when.Month >= 1 && when.Month <= 12 ? MonthNames[when.Month - 1] : "";
    return Ordinal(when.Day) + ", " + month + ", " + std::to_string(when.Year);
}

std::string CsvLines(const ReportGrid& grid) {
    std::string out;
    for (const auto& row : grid) {
        // Cells are joined unquoted, so a comma inside a cell splits it in the file.
        out += " ";
        for (size_t c = 0; c < row.size(); ++c) out += (c ? "," : "") + row[c];
        out += "\r\n";
    }
    return out;
}

bool WriteReportWorkbook(const WorkbookReport& report, std::string& why) {
    platform::Workbook book;
    if (!book.Open(report.templatePath, why)) return false;
    book.SetCell(3, 3, report.location);
    book.SetCell(2, 3, report.dateText);
    // Row 0, the title row, is skipped. Grid row r goes to sheet row r + 6 and column c to sheet
    // column c + 2, so grid row 1, column 0 lands in sheet row 7, column 2 (B7).
    for (size_t r = 1; r < report.grid.size(); ++r) {
        // With columns set, a shorter row is padded with blanks through Cell; with 0, each row
        // writes its own width.
        const size_t columns = report.columns > 0 ? size_t(report.columns) : report.grid[r].size();
        for (size_t c = 0; c < columns; ++c) {
            const int row = int(r) + 6, column = int(c) + 2;
            const std::string& text = Cell(report.grid, r, c);
            book.SetCell(row, column, text);
            // Columns 0..4 are never coloured; later cells are coloured only when they read
            // exactly "Failed." or begin with "Burn OK".
            if (!report.moduleColours || c <= 4) continue;
            const bool failed = text == "Failed.";
            if (!failed && text.compare(0, 7, "Burn OK") != 0) continue;
            // The detailed text overwrites the plain text just written to the same cell.
            if (report.detailed)
                book.SetCell(row, column, text + "\n\r" + Cell(report.modules, r, c));
            book.SetCellFont(row, column, failed ? ReportRed : ReportGreen, true);
        }
    }
    return book.SaveAs(report.reportPath, why);
}

ReportGrid TableRows(const QTableWidget& table, bool titlesFromHeader) {
    ReportGrid grid;
    const auto text = [](const QTableWidgetItem* item) {
        // A cell or header without an item reads as an empty string.
        return item ? StdL1(item->text()) : std::string();
    };
    if (titlesFromHeader) {
        grid.emplace_back();
        for (int c = 0; c < table.columnCount(); ++c)
            grid.back().push_back(text(table.horizontalHeaderItem(c)));
    }
    for (int r = 0; r < table.rowCount(); ++r) {
        grid.emplace_back();
        for (int c = 0; c < table.columnCount(); ++c) grid.back().push_back(text(table.item(r, c)));
    }
    return grid;
}

std::string WriteSequencedCsvSummary(const ReportGrid& queueGrid, QPlainTextEdit* memo) {
    const std::string path = ReportPath("KVRSequencedUploadSummary", ".csv");
    std::string why;
    // SaveCsvReport has already logged the reason, so only the empty path reports the failure
    // here.
    return SaveCsvReport(path, queueGrid, memo, why) ? path : std::string();
}

std::string WriteSequencedExcelReport(const ReportGrid& reportGrid, const ReportGrid& moduleGrid,
                                      bool windowVisible) {
    WorkbookReport report;
    report.templatePath = TemplatePath("mrp.dat");
    report.reportPath = ReportPath("KVRReport", ".xls");
    report.grid = reportGrid;
    report.moduleColours = true;
    report.modules = moduleGrid;
    report.detailed = FormSettings && FormSettings->CheckBoxExcelDetailed->isChecked();
    return MakeWorkbookReport(report, windowVisible);
}

void WriteSequencedExitReports(bool sequenceHasRun, const ReportGrid& queueGrid,
                               const ReportGrid& reportGrid, const ReportGrid& moduleGrid,
                               bool windowVisible, QPlainTextEdit* memo) {
    // The workbook comes first, and its failure does not stop the CSV summary.
    if (sequenceHasRun) WriteSequencedExcelReport(reportGrid, moduleGrid, windowVisible);
    WriteSequencedCsvSummary(queueGrid, memo);
}
