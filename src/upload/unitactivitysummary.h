// The activity summary window: every connection made while the program runs, with the times of
// its disconnection and module burns. Filled by TFormKVR::AddActivityRow.
#pragma once

#include <QDialog>
#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <string>
#include <vector>

#include "upload/activitygrid.h"

struct display;

class TFormActivity : public QDialog {
    Q_OBJECT
public:
    explicit TFormActivity(QWidget* parent = nullptr);
    ~TFormActivity() override;

    QTableWidget* StringGridRecentDisplayAccess = nullptr;  // table row r shows grid row r + 1
    QPushButton* BitBtnCSV = nullptr;
    QPushButton* BitBtnExcel = nullptr;
    QPushButton* BitBtnExit = nullptr;
    QPlainTextEdit* MemoRecentSerialNumbers = nullptr;  // hidden: one line per activity
    QPlainTextEdit* MemoCSV = nullptr;                  // hidden: the CSV writer's lines

    int CurrentRow = 0;        // grid row of the most recent connection, 0 while none
    bool MenuEnabled = false;  // state of the main menu's Activity Summary item
    bool AllowResize = false;

    void FormCreate();
    void BitBtnExitClick();
    void BitBtnCSVClick();
    void BitBtnExcelClick();

    // The rows, title row 0 included, as the reports write them.
    const ActivityGrid& Grid() const { return grid_; }
    std::vector<std::vector<std::string>> ReportRows() const;

    // Records an activity of the display in `slot` (null `d` when no display is selected: only
    // the serial-number memo receives the line).
    void AddRow(int slot, const display* d, const std::string& text, int kind,
                const ActivityStamp& when);

private:
    ActivityGrid grid_;
    void ShowRow(int row);
};

// Whether the main menu's Activity Summary item is enabled: by every connection; File New, File
// Close and deleting a display disable it again.
bool ActivitySummaryMenuEnabled();
// The one place that sets the state and the menu item together.
void SetActivitySummaryMenu(bool on);
void DisableActivitySummaryMenu();

// The least width of a grid column that shows its texts whole in `font`: a serial number, a date
// and time, a time (0 for the link columns, which keep their design widths).
int ActivityColumnFit(const QFont& font, int column);

extern TFormActivity* FormActivity;
