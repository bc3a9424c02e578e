/*
 * Tests the report helpers and the reports written from the activity window and from the sequenced
 * upload's exit, checking each output against what can be read back from it. Pure text helpers
 * come first: CSV lines from a grid, the report date text and the file stamp. The Reports fixture
 * then presses the CSV and workbook buttons or calls the exit-report functions directly. It checks
 * the files in the fixture folder's reports directory, the workbook cells read back with
 * SheetCells, the prompts the prompter recorded and the log lines. Its helpers find report files
 * by an anchored name pattern, count log lines and document-open prompts, and change template
 * headings so that overwritten titles show.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <filesystem>

#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/unitlog.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"
#include "support/workbook_reader.h"
#include "upload/reports.h"
#include "upload/unitactivitysummary.h"

// Each grid row becomes a leading space, then its cells joined by commas with no quoting or
// escaping, then CRLF. An empty grid gives empty text, so "1,2" and say "hi" give " 1,2,say
// "hi"\r\n".
TEST(ReportText, CsvLines) {
    struct Case {
        const char* what;
        ReportGrid grid;
        std::string lines;
    } cases[] = {
        {"no rows", {}, ""},
        {"titles only",
         {{"Address/Port", "Port/Baud", "Loader"}},
         " Address/Port,Port/Baud,Loader\r\n"},
        {"empty cells", {{"a", "b", "c"}, {"", "x", ""}}, " a,b,c\r\n ,x,\r\n"},
        {"commas and quotes as they are", {{"1,2", "say \"hi\""}}, " 1,2,say \"hi\"\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(CsvLines(c.grid), c.lines) << c.what;
}

TEST(ReportText, DateTextAndFileStamp) {
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3, while 21, 22, 23 and 31 take st,
    // nd, rd and st.
    const std::pair<int, const char*> ordinals[] = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"},
        {12, "12th"}, {13, "13th"}, {20, "20th"}, {21, "21st"}, {22, "22nd"},
        {23, "23rd"}, {24, "24th"}, {30, "30th"}, {31, "31st"}};
    for (const auto& [day, text] : ordinals)
        EXPECT_EQ(ReportDateText({2026, 12, day, 0, 0, 0}), std::string(text) + ", December, 2026");
    const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(ReportDateText({2027, m, 6, 0, 0, 0}),
                  std::string("6th, ") + months[m - 1] + ", 2027");
    // The stamp is year, month, day, hour and minute, each zero-padded, with seconds dropped:
    // 2026-12-06 09:05:59 gives 202612060905.
    EXPECT_EQ(ReportFileStamp({2026, 12, 6, 9, 5, 59}), "202612060905");
    EXPECT_EQ(ReportFileStamp({2026, 1, 30, 23, 41, 0}), "202601302341");
}

namespace {

class Reports : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Workbook reports write this location into C3.
        FormKVR->EditLocation->setText("North Depot");
    }

    // The report files written so far, by name.
    std::vector<std::string> ReportFiles() const {
        std::vector<std::string> names;
        // Only files are listed, so a subfolder in reports is never taken for a report.
        for (const QString& name : QDir(L1(folder->Path() + "reports")).entryList(QDir::Files))
            names.push_back(StdL1(name));
        return names;
    }

    std::string Reported(const char* pattern) const {
        // The pattern is wrapped in ^ and $, so it must match the whole name. The first match is
        // returned as a full path, and an empty string means none matched.
        for (const std::string& name : ReportFiles())
            if (QRegularExpression(QString("^") + pattern + "$").match(L1(name)).hasMatch())
                return folder->Path() + "reports/" + name;
        return {};
    }

    int LogCount(const std::string& type, const std::string& text) const {
        int n = 0;
        for (const std::string& line : FormLog->Lines())
            n += line.find("<" + type + ">") != std::string::npos &&
                 line.find(text) != std::string::npos;
        return n;
    }

    int Opened() const {
        int n = 0;
        // OpenDocument prompts are the requests to open a written workbook.
        for (const Prompt& p : prompter->prompts) n += p.kind == Prompt::OpenDocument;
        return n;
    }

    // The template's headings (row 6) made different from the grid's titles, so a report that
    // wrote the titles over them shows.
    std::string RetitledTemplate(const std::string& file) const {
        const std::string path = folder->Path() + "images/" + file;
        // Prefixing row 6 with "Sheet " turns B6 into "Sheet Address/Port", so a report that wrote
        // the grid's titles over row 6 would show there.
        EXPECT_TRUE(PrefixSheetRow(path, 6, "Sheet "));
        return path;
    }

    void AddConnection(int slot, const char* port, const char* serial) {
        display& d = FormKVR->Displays[slot];
        d.IsSerial = true;
        d.SerialPort = port;
        d.Baud = "19200";
        // Each call adds a connect row stamped 09:05:03 on 2026-12-06 for the given slot, carrying
        // its port and serial.
        FormActivity->AddRow(slot, &d, serial, ActivityConnect, {2026, 12, 6, 9, 5, 3});
    }
};

}  // namespace

TEST_F(Reports, ActivityCsvWithTitlesOnly) {
    FormActivity->BitBtnCSV->click();
    // \d{12} stands for the twelve-digit file stamp.
    const std::string path = Reported(R"(KVRActivitySummary\d{12}\.csv)");
    ASSERT_FALSE(path.empty());
    // A grid holding only titles writes a single CSV line.
    EXPECT_EQ(folder->ReadFile("reports/" + path.substr(path.rfind('/') + 1)),
              " Address/Port,Port/Baud,Serial Number,Connected,Disconn.,App.,Config,Message,Font 1,"
              "Font 2,Font 3,Font 4,Loader\r\n");
    ASSERT_EQ(prompter->prompts.size(), 1u);
    EXPECT_EQ(prompter->prompts[0].caption, "Report Saved.");
    EXPECT_EQ(prompter->prompts[0].text, "Report saved as: " + path + ".");
    EXPECT_EQ(prompter->prompts[0].buttons, platform::MbOk);
    // The same CSV text is put in the window's memo.
    EXPECT_EQ(StdL1(FormActivity->MemoCSV->toPlainText()).substr(0, 14), " Address/Port,");
}

TEST_F(Reports, ActivityCsvThatCannotBeWrittenIsNotReportedAsSaved) {
    // With no reports folder the write fails, so one "Report Not Saved." prompt and one ERROR log
    // line are expected.
    std::filesystem::remove_all(folder->Path() + "reports");
    FormActivity->BitBtnCSVClick();
    ASSERT_EQ(prompter->prompts.size(), 1u);
    EXPECT_EQ(prompter->prompts[0].caption, "Report Not Saved.");
    EXPECT_NE(prompter->prompts[0].text.find("KVRActivitySummary"), std::string::npos);
    EXPECT_EQ(LogCount("ERROR", "CSV report not saved."), 1);
}

TEST_F(Reports, ActivityWorkbookFromTheGrid) {
    const std::string templatePath = RetitledTemplate("mrpAct.dat");
    AddConnection(0, "/dev/ttyUSB0", "AAC000000001");
    AddConnection(1, "/dev/ttyUSB1", "91B000000002");
    // The disconnect fills F7 of slot 0's existing row instead of adding one, which is why B9
    // stays empty.
    FormActivity->AddRow(0, &FormKVR->Displays[0], "", ActivityDisconnect, {2026, 12, 6, 9, 7, 0});
    FormActivity->BitBtnExcelClick();

    const std::string path = Reported(R"(KVRActivitySummary\d{12}\.xls)");
    ASSERT_FALSE(path.empty());
    const auto cells = SheetCells(path);
    EXPECT_EQ(cells.at("C3").text, "North Depot");
    EXPECT_EQ(cells.at("C2").text, ReportDateText(CurrentStamp()));
    EXPECT_EQ(cells.at("B7").text, "/dev/ttyUSB0");
    EXPECT_EQ(cells.at("D7").text, "AAC000000001");
    // The connect column holds date and time, while the disconnect column below holds only the
    // time.
    EXPECT_EQ(cells.at("E7").text, "2026/12/06 09:05:03");
    EXPECT_EQ(cells.at("F7").text, "09:07:00");
    EXPECT_EQ(cells.at("B8").text, "/dev/ttyUSB1");
    EXPECT_FALSE(cells.at("F8").hasValue);
    EXPECT_EQ(cells.count("O7"), 0u);  // 13 columns: B to N
    EXPECT_EQ(cells.count("B9"), 0u);
    // Outside C2, C3 and the grid's rows from 7 on, the sheet is the template's.
    EXPECT_EQ(cells.at("B6").text, "Sheet Address/Port");
    // Each cell that differs from the template must be C2, C3 or lie in a grid row from 7 down.
    for (const std::string& name : ChangedCells(templatePath, path))
        EXPECT_TRUE(name == "C2" || name == "C3" || CellRow(name) >= 7) << name;
    EXPECT_EQ(Opened(), 0);  // the window is not shown
    EXPECT_TRUE(prompter->prompts.empty());
}

TEST_F(Reports, WorkbookOpensOnlyFromTheShownWindowWhenTheSettingAsks) {
    const std::string templatePath = RetitledTemplate("mrpAct.dat");
    FormActivity->show();
    FormActivity->BitBtnExcel->click();
    // With the window shown and the setting at its fixture value, one open request names the
    // written workbook.
    ASSERT_EQ(Opened(), 1);
    EXPECT_EQ(prompter->prompts.back().path, Reported(R"(KVRActivitySummary\d{12}\.xls)"));
    // Only C2 and C3 are written from a grid of titles.
    EXPECT_EQ(ChangedCells(templatePath, prompter->prompts.back().path),
              (std::vector<std::string>{"C2", "C3"}));

    // Once the setting is unchecked, a second report is written but nothing more is opened.
    FormSettings->CheckBoxShowExcel->setChecked(false);
    FormActivity->BitBtnExcelClick();
    EXPECT_EQ(Opened(), 1);
    FormActivity->hide();
}

TEST_F(Reports, NoTemplateEndsSilentlyWithOneLogEntry) {
    std::filesystem::remove(folder->Path() + "images/mrpAct.dat");
    FormActivity->show();
    FormActivity->BitBtnExcelClick();
    FormActivity->hide();
    // A missing template gives no prompt and no file, only one INFORMATION line that names the
    // template.
    EXPECT_TRUE(prompter->prompts.empty());
    EXPECT_TRUE(ReportFiles().empty());
    EXPECT_EQ(LogCount("INFORMATION", "Excel report not made: the template "), 1);
    EXPECT_EQ(LogCount("INFORMATION", "mrpAct.dat"), 1);
}

TEST_F(Reports, LeavingTheSequencedUploadWithoutARunWritesOnlyTheCsv) {
    const ReportGrid queue = {{"Address", "Port/IP", "Size", "Name", "Type", "Loader"},
                              {"0A", "/dev/ttyUSB0", "96x16", "Front", "Type1", "OK"}};
    QPlainTextEdit memo;
    // With no run (first argument false) only the CSV is written. Here the queue grid is passed in
    // all three grid places.
    WriteSequencedExitReports(false, queue, queue, queue, true, &memo);
    ASSERT_EQ(ReportFiles().size(), 1u);
    const std::string path = Reported(R"(KVRSequencedUploadSummary\d{12}\.csv)");
    ASSERT_FALSE(path.empty());
    const std::string lines =
        " Address,Port/IP,Size,Name,Type,Loader\r\n 0A,/dev/ttyUSB0,96x16,Front,Type1,OK\r\n";
    EXPECT_EQ(folder->ReadFile("reports/" + path.substr(path.rfind('/') + 1)), lines);
    // The memo shows the same text with LF line ends in place of CRLF.
    EXPECT_EQ(StdL1(memo.toPlainText()), StdL1(L1(lines).replace("\r\n", "\n")));
    EXPECT_TRUE(prompter->prompts.empty());
}

TEST_F(Reports, SequencedWorkbookMarksModuleResults) {
    const ReportGrid queue = {{"Address"}, {"0A"}};
    ReportGrid report = {
        {"Address", "Port/IP", "Size", "Name", "Type", "Serial Number", "Loader", "App", "Config",
         "Messsage", "Font 1", "Font 2", "Font 3", "Font 4"},
        {"0A", "10.0.0.5", "96x16", "Front", "Type1", "91B000000001", "Burn OK 10:01:02", "Failed.",
         "Failed. ", "Burn O", "Not required.", "Not available.", "Skipped.", "Burn OK"},
        {"Failed.", "Burn OK", "", "", "", "Failed."}};
    // The modules grid lies over report cell for cell, and a non-empty entry names the file used
    // for that cell.
    ReportGrid modules(3, std::vector<std::string>(14));
    modules[1][6] = "loader.hex";
    modules[1][7] = "app.hex";
    modules[1][13] = "font4.hex";
    struct Case {
        bool detailed;
        const char* failed;  // the text of H7
    } cases[] = {{false, "Failed."}, {true, "Failed.\n\rapp.hex"}};
    for (const Case& c : cases) {
        FormSettings->CheckBoxExcelDetailed->setChecked(c.detailed);
        std::filesystem::remove_all(folder->Path() + "reports");
        std::filesystem::create_directory(folder->Path() + "reports");
        WriteSequencedExitReports(true, queue, report, modules, false);
        ASSERT_EQ(ReportFiles().size(), 2u);
        // Two files are expected: the workbook and a CSV.
        const std::string path = Reported(R"(KVRReport\d{12}\.xls)");
        ASSERT_FALSE(path.empty());
        const auto cells = SheetCells(path);
        EXPECT_EQ(cells.at("C3").text, "North Depot");
        EXPECT_EQ(cells.at("G7").text, "91B000000001");
        EXPECT_EQ(cells.at("H7").text,
                  c.detailed ? "Burn OK 10:01:02\n\rloader.hex" : "Burn OK 10:01:02");
        // "Burn OK" cells are green and bold, "Failed." cells are red and bold, and "Failed. " and
        // "Burn O" stay plain, so near misses are not marked.
        EXPECT_EQ(cells.at("H7").colour, "FF008000");
        EXPECT_TRUE(cells.at("H7").bold);
        EXPECT_EQ(cells.at("I7").text, c.failed);
        EXPECT_EQ(cells.at("I7").colour, "FFFF0000");
        EXPECT_TRUE(cells.at("I7").bold);
        EXPECT_EQ(cells.at("O7").text, c.detailed ? "Burn OK\n\rfont4.hex" : "Burn OK");
        EXPECT_EQ(cells.at("O7").colour, "FF008000");
        for (const char* plain : {"J7", "K7", "L7", "N7"}) {  // "Failed. ", "Burn O", ...
            EXPECT_FALSE(cells.at(plain).bold) << plain;
            EXPECT_EQ(cells.at(plain).colour, "") << plain;
            // Report column i lands in sheet column 'B' + i, so J maps to index 8, "Failed. ".
            EXPECT_EQ(cells.at(plain).text, report[1][plain[0] - 'B']) << plain;
        }
        // Only module columns are marked; a short row writes the columns it has.
        EXPECT_FALSE(cells.at("B8").bold);
        EXPECT_FALSE(cells.at("C8").bold);
        EXPECT_EQ(cells.at("G8").colour, "FFFF0000");
        // The third report row has six cells, so nothing is written past G8.
        EXPECT_EQ(cells.count("H8"), 0u);
        EXPECT_EQ(Opened(), 0);  // the window is not shown
    }
    // Called directly with true, the workbook is opened and its returned path is the one
    // requested.
    const std::string shown = WriteSequencedExcelReport(report, modules, true);
    ASSERT_EQ(Opened(), 1);
    EXPECT_EQ(prompter->prompts.back().path, shown);
}

TEST_F(Reports, TableRowsWithTitlesFromTheHeader) {
    QTableWidget table(2, 2);
    table.setHorizontalHeaderLabels({"One", "Two"});
    table.setItem(0, 0, new QTableWidgetItem("a"));
    table.setItem(1, 1, new QTableWidgetItem("d"));
    // With true the header labels form the first row. Cells with no item come out as empty
    // strings.
    EXPECT_EQ(TableRows(table, true), (ReportGrid{{"One", "Two"}, {"a", ""}, {"", "d"}}));
    EXPECT_EQ(TableRows(table, false), (ReportGrid{{"a", ""}, {"", "d"}}));
}
