// The report files made from the activity summary and from the sequenced upload: CSV lines and
// workbooks filled from the templates of the images folder. The grids come in as rows of texts,
// row 0 being the title row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "upload/activitygrid.h"

class QPlainTextEdit;
class QTableWidget;

using ReportGrid = std::vector<std::vector<std::string>>;

// The local date and time now.
ActivityStamp CurrentStamp();

// The date stamp of a report's file name: 202612060905 (year, month, day, hour, minute).
std::string ReportFileStamp(const ActivityStamp& when);
// The date written into a workbook: "6th, December, 2026".
std::string ReportDateText(const ActivityStamp& when);

// Every row, the title row included: a blank, the cells joined by "," as they are, CR LF.
std::string CsvLines(const ReportGrid& grid);

// Font colours of the upload report's module cells (Excel colour numbers, 0xBBGGRR).
constexpr uint32_t ReportRed = 255;
constexpr uint32_t ReportGreen = 32768;

struct WorkbookReport {
    std::string templatePath;
    std::string reportPath;
    std::string location;  // into C3
    std::string dateText;  // into C2
    ReportGrid grid;       // rows from 1 into the sheet from row 7, column B
    int columns = 0;       // columns written of every row; 0 for all of them
    // The upload report: module cells (columns above 4) reading "Failed." turn red and bold,
    // those starting with "Burn OK" green and bold; with `detailed` both get a line feed, a
    // carriage return and the module file name of the same cell of `modules`.
    bool moduleColours = false;
    ReportGrid modules;
    bool detailed = false;
};

// Fills a copy of the template and saves it under the report's path; false, with the reason in
// `why`, when no workbook could be made. A single cell that cannot be written is skipped.
bool WriteReportWorkbook(const WorkbookReport& report, std::string& why);

// Window-level helpers, reading the folders, the open location and the settings.

// The reports folder + "/" + name + the current file stamp + extension.
std::string ReportPath(const std::string& name, const std::string& extension);
// The images folder + "/" + file.
std::string TemplatePath(const std::string& file);
// Saves the CSV lines of a grid, also shown in `memo` when given; a failure is logged as ERROR and
// described in `why`.
bool SaveCsvReport(const std::string& path, const ReportGrid& grid, QPlainTextEdit* memo,
                   std::string& why);
// Makes a workbook report under today's date and the open location's name; opens it for the user
// when the settings ask for it and the window that made it is shown. Answers the path, or "" with
// an INFORMATION log entry saying why no workbook was made.
std::string MakeWorkbookReport(WorkbookReport report, bool windowVisible);

// The cells of a table, row by row; with `titlesFromHeader` its column captions come first as
// row 0.
ReportGrid TableRows(const QTableWidget& table, bool titlesFromHeader);

// The sequenced upload's reports, made when its window is left. Each answers the path written, or
// "" (an ERROR log entry for the CSV file, an INFORMATION entry for the workbook, says why).
// The CSV summary of the queue grid, its lines also placed in `memo` when given.
std::string WriteSequencedCsvSummary(const ReportGrid& queueGrid, QPlainTextEdit* memo = nullptr);
// The workbook from the report grid and the module file names; opened for the user when the
// settings ask for it and the window is shown.
std::string WriteSequencedExcelReport(const ReportGrid& reportGrid, const ReportGrid& moduleGrid,
                                      bool windowVisible);
// Leaving the window: the workbook when an upload was started, then the CSV summary always.
void WriteSequencedExitReports(bool sequenceHasRun, const ReportGrid& queueGrid,
                               const ReportGrid& reportGrid, const ReportGrid& moduleGrid,
                               bool windowVisible, QPlainTextEdit* memo = nullptr);
