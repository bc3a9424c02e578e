/*
 * Tests the activity record at two levels. The first is ActivityGrid alone: the row of each
 * display, the column each activity kind fills, and the stamp texts. The second is the Activity
 * Summary window, together with the main window's AddActivityRow and its menu item. The window
 * tests set up displays directly in FormKVR->Displays and select one before each call, because the
 * row takes the selected display's link.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTest>
#include <functional>

#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "support/app_fixture.h"
#include "upload/activitygrid.h"
#include "upload/unitactivitysummary.h"

namespace {

// Both stamps fall on one day: a connection writes date and time, "2026/12/06 09:05:03", while
// later kinds write only the time, "09:07:00".
const ActivityStamp Connected{2026, 12, 6, 9, 5, 3};
const ActivityStamp Later{2026, 12, 6, 9, 7, 0};

}  // namespace

TEST(ActivityGrid, ConnectionRowAndStampFormat) {
    ActivityGrid grid;
    // A new grid holds only its title row, so data rows start at 1 and a current row of 0 means
    // none yet.
    ASSERT_EQ(grid.Rows().size(), 1u);
    EXPECT_EQ(grid.Rows()[0][0], "Address/Port");
    EXPECT_EQ(grid.Rows()[0][12], "Loader");
    EXPECT_EQ(grid.CurrentRow(), 0);

    // Add answers the grid row it wrote.
    EXPECT_EQ(grid.Add(0, "/dev/ttyUSB0", "19200", "AAC123456789", ActivityConnect, Connected), 1);
    EXPECT_EQ(grid.CurrentRow(), 1);
    // Empty link fields still reach display 0's row, and only its time column 4 is filled.
    EXPECT_EQ(grid.Add(0, "", "", "", ActivityDisconnect, Later), 1);
    const ActivityGrid::Row expected = {"/dev/ttyUSB0", "19200", "AAC123456789",
                                        "2026/12/06 09:05:03", "09:07:00"};
    EXPECT_EQ(grid.Rows()[1], expected);
    // The year is not padded (987), while month and day are.
    EXPECT_EQ(ActivityDateText({987, 1, 2, 0, 0, 0}), "987/01/02");
    EXPECT_EQ(ActivityTimeText({2026, 10, 10, 23, 59, 10}), "23:59:10");
}

TEST(ActivityGrid, EachKindWritesItsOwnColumnOnly) {
    // Kinds from Disconnect to LastModule fill their own column of the display's row. Connect adds
    // row 2, and any other kind answers 0 and changes nothing.
    for (int kind = 0; kind <= 14; ++kind) {
        ActivityGrid grid;
        grid.Add(7, "10.0.0.2", "2001", "91B000000001", ActivityConnect, Connected);
        const ActivityGrid::Row before = grid.Rows()[1];
        const bool writes = kind >= ActivityDisconnect && kind <= ActivityLastModule;
        EXPECT_EQ(grid.Add(7, "", "", "", kind, Later), kind == ActivityConnect ? 2
                                                        : writes                ? 1
                                                                                : 0)
            << "kind " << kind;
        // Every column of row 1 is checked, so a kind that also touches a neighbouring column
        // fails.
        for (int c = 0; c < ActivityColumnCount; ++c)
            EXPECT_EQ(grid.Rows()[1][c], c == kind && writes ? "09:07:00" : before[c])
                << "kind " << kind << " column " << c;
    }
}

TEST(ActivityGrid, LaterActivitiesGoToTheDisplaysOwnLatestRow) {
    ActivityGrid grid;
    grid.Add(1, "/dev/ttyUSB0", "19200", "AAC000000001", ActivityConnect, Connected);
    grid.Add(2, "10.0.0.9", "2001", "91B000000002", ActivityConnect, Connected);
    // Display 1 connects twice, so it owns rows 1 and 3, and later activities go to row 3.
    grid.Add(1, "/dev/ttyUSB0", "19200", "AAC000000001", ActivityConnect, Connected);

    EXPECT_EQ(grid.Add(1, "", "", "", ActivityDisconnect, {2026, 12, 6, 10, 0, 0}), 3);
    EXPECT_EQ(grid.Add(2, "", "", "", ActivityFirstModule, {2026, 12, 6, 10, 0, 1}), 2);
    // A second burn overwrites the first in the same row.
    EXPECT_EQ(grid.Add(2, "", "", "", ActivityFirstModule, {2026, 12, 6, 10, 0, 2}), 2);
    EXPECT_EQ(grid.Add(2, "", "", "", ActivityDisconnect, {2026, 12, 6, 10, 0, 3}), 2);
    EXPECT_EQ(grid.CurrentRow(), 3);

    EXPECT_EQ(grid.Rows()[1][4], "");  // the first connection of display 1 was never closed
    EXPECT_EQ(grid.Rows()[2][4], "10:00:03");
    EXPECT_EQ(grid.Rows()[2][5], "10:00:02");  // burnt twice: the second time stays
    EXPECT_EQ(grid.Rows()[3][4], "10:00:00");
    EXPECT_EQ(grid.Rows()[3][5], "");

    // A display with no connection in this run has no row to write into.
    EXPECT_EQ(grid.Add(9, "", "", "", ActivityDisconnect, Later), 0);
    EXPECT_EQ(grid.Rows().size(), 4u);
}

using ActivityWindow = AppFixture;

TEST_F(ActivityWindow, StartsWithTitlesOnlyAndTheMenuDisabled) {
    QTableWidget* table = FormActivity->StringGridRecentDisplayAccess;
    EXPECT_EQ(StdL1(FormActivity->windowTitle()), "Activity Summary");
    EXPECT_EQ(table->columnCount(), ActivityColumnCount);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(StdL1(table->horizontalHeaderItem(3)->text()), "Connected");
    // Column 3 holds the full date and time of a connection.
    EXPECT_GE(table->columnWidth(3), 120);
    // A serial number, a date and time and the times show whole, and every column is in view.
    const QFontMetrics metrics(table->font());
    EXPECT_GT(table->columnWidth(2), metrics.horizontalAdvance("AAC000000000"));
    EXPECT_GT(table->columnWidth(3), metrics.horizontalAdvance("2026/12/30 20:58:58"));
    FormActivity->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormActivity));
    int total = 0;
    for (int c = 0; c < ActivityColumnCount; ++c) {
        total += table->columnWidth(c);
        // The columns after Connect hold times only, so each must fit "20:58:58".
        if (c > ActivityConnect) {
            EXPECT_GT(table->columnWidth(c), metrics.horizontalAdvance("20:58:58")) << c;
        }
    }
    // All columns together fit the viewport, so no horizontal scroll is needed.
    EXPECT_LE(total, table->viewport()->width());
    EXPECT_EQ(FormActivity->CurrentRow, 0);
    EXPECT_FALSE(ActivitySummaryMenuEnabled());
    EXPECT_EQ(StdL1(FormActivity->BitBtnExit->text()), "Done");
}

TEST_F(ActivityWindow, MainWindowRowsFollowTheSelectedDisplaysLink) {
    display& serial = FormKVR->Displays[0];
    serial.IsSerial = true;
    serial.SerialPort = "/dev/ttyUSB0";
    serial.Baud = "9600";
    display& ethernet = FormKVR->Displays[3];
    ethernet.IPAddress = "192.168.1.40";
    ethernet.IPPort = "2001";
    // IsSerial stays false, so this row shows the IP address and port, not the serial port.
    ethernet.SerialPort = "/dev/ttyS0";

    FormKVR->SelectedDisplay = 0;
    FormKVR->AddActivityRow("AAC000000001", ActivityConnect);
    EXPECT_TRUE(ActivitySummaryMenuEnabled());
    FormKVR->SelectedDisplay = 3;
    FormKVR->AddActivityRow("91B000000002", ActivityConnect);
    FormKVR->SelectedDisplay = 0;
    FormKVR->AddActivityRow("", ActivityDisconnect);
    FormKVR->SelectedDisplay = -1;  // nothing selected: only the memo gets its line
    FormKVR->AddActivityRow("", ActivityDisconnect);

    QTableWidget* table = FormActivity->StringGridRecentDisplayAccess;
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(FormActivity->CurrentRow, 2);
    const auto cell = [&](int row, int column) { return StdL1(table->item(row, column)->text()); };
    EXPECT_EQ(cell(0, 0), "/dev/ttyUSB0");
    EXPECT_EQ(cell(0, 1), "9600");
    EXPECT_EQ(cell(0, 2), "AAC000000001");
    EXPECT_EQ(cell(0, 4).size(), 8u);  // hh:mm:ss
    EXPECT_EQ(cell(1, 0), "192.168.1.40");
    EXPECT_EQ(cell(1, 1), "2001");
    EXPECT_EQ(cell(1, 3).size(), 19u);  // yyyy/mm/dd hh:mm:ss
    EXPECT_EQ(cell(1, 4), "");
    // The table has no title row: table row 0 is grid row 1.
    EXPECT_EQ(FormActivity->Grid().Rows()[1][0], "/dev/ttyUSB0");
    // The memo gets one line per call, even an empty one: four calls give two numbers and two
    // empty lines.
    EXPECT_EQ(StdL1(FormActivity->MemoRecentSerialNumbers->toPlainText()),
              "AAC000000001\n91B000000002\n\n");

    DisableActivitySummaryMenu();
    EXPECT_FALSE(ActivitySummaryMenuEnabled());
    EXPECT_EQ(table->rowCount(), 2);  // the rows stay for the life of the program
}

TEST_F(ActivityWindow, OnlyAConnectionEnablesTheMenuAgain) {
    display& d = FormKVR->Displays[0];
    d.IsSerial = true;
    d.SerialPort = "/dev/ttyUSB0";
    d.Baud = "9600";
    QAction* menu = FormKVR->ActivitySummary1;
    ASSERT_NE(menu, nullptr);
    // Each round connects, which enables the item, then disables it by the given action, then
    // checks that later rows leave it disabled.
    const auto connectThen = [&](const std::function<void()>& disable) {
        FormKVR->SelectedDisplay = 0;
        FormKVR->AddActivityRow("AAC000000001", ActivityConnect);
        EXPECT_TRUE(menu->isEnabled());
        disable();
        EXPECT_FALSE(menu->isEnabled());
        // A disconnection or a burn fills the row but leaves the item as it is.
        FormKVR->SelectedDisplay = 0;
        FormKVR->AddActivityRow("", ActivityDisconnect);
        // The kind after ActivityDisconnect is a module burn.
        FormKVR->AddActivityRow("", ActivityDisconnect + 1);
        EXPECT_FALSE(menu->isEnabled());
        EXPECT_FALSE(ActivitySummaryMenuEnabled());
    };
    // Deleting a display and starting a new file each disable the item.
    connectThen([] { FormKVR->DeleteDisplay(5); });
    connectThen([] { FormKVR->FileNewClick(nullptr); });
}
