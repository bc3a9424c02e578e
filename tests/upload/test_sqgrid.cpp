/*
 * Tests sqgrid's Build, which turns a location's displays and display types into grid rows and
 * spreads those rows over upload queues, and the toggle and sort calls that change a built grid.
 * The Location helper fills display slots in order and gives one type a file for every module. It
 * hands Build count - 1, the last filled index. Queues lists each display row's queue, with -1
 * standing for a row in no queue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "upload/sqgrid.h"

using namespace sqgrid;

namespace {

// A location of displays and one display type with a file for every module.
struct Location {
    // Type 0 gets a file in every module row, so each display starts selectable in every module
    // column unless a case clears ModulePath.
    Location() {
        types[0].Name = "Type A";
        for (int row = 0; row < ModuleCount; ++row) types[0].ModulePath[row] = "/m/file.hex";
    }
    // Returns the new display's slot index, which tests use to change the display after adding it.
    int AddSerial(const std::string& port, const std::string& name = "") {
        display& d = Next();
        d.IsSerial = true;
        d.SerialPort = port;
        d.Baud = "19200";
        d.Name = name;
        return count - 1;
    }
    int AddEthernet(const std::string& ip, const std::string& port) {
        display& d = Next();
        d.IPAddress = ip;
        d.IPPort = port;
        return count - 1;
    }
    display& Next() {
        display& d = displays[count];
        d.HasAddress = true;
        // Addresses run 0A to 0Z for the first 26 slots; from slot 26 on the prefix is '1', so
        // slot 26 is 1A.
        d.Address = std::string(1, count < 26 ? '0' : '1') + char('A' + count % 26);
        d.TypeIndex = 0;
        d.Width = 96;
        d.Height = 16;
        ++count;
        return d;
    }
    BuildResult Build(Grid& grid, int maxQueues = 4) {
        // The third argument is the last filled index, not the number of displays.
        return sqgrid::Build(grid, displays, count - 1, types, maxQueues);
    }
    std::array<display, MaxDisplays> displays{};
    std::array<AvailableDisplayType, MaxDisplayTypes> types{};
    int count = 0;
};

std::vector<int> Queues(const Grid& grid) {
    std::vector<int> queues;
    // Row 0 holds the headers, so display rows are read from 1 to DisplayRows.
    for (int r = 1; r <= grid.DisplayRows; ++r) queues.push_back(grid.RowQueue[r]);
    return queues;
}

}  // namespace

TEST(SqGrid, RowsShowTheDisplayAndItsModules) {
    auto loc = std::make_unique<Location>();
    loc->AddSerial("ttyS0", "Hall");
    loc->types[0].ModulePath.fill("");
    loc->types[0].ModulePath[3] = "/m/loader410.hex";  // PCB410 loader
    loc->types[0].ModulePath[14] = "/m/font4.hex";     // PCB630 font 4
    auto grid = std::make_unique<Grid>();
    // Cells run address, link, size, name and type, then the module columns up to column 12. Only
    // the two modules with files show "Required.", and the queue counts those 2 modules.
    loc->Build(*grid);
    ASSERT_EQ(grid->RowCount, 2);
    EXPECT_EQ(grid->Cells[0][8], "Messsage");
    const auto& row = grid->Cells[1];
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.end()),
              (std::vector<std::string>{"0A", "ttyS0", "96x16", "Hall", "Type A", "Required.", "-",
                                        "-", "-", "-", "-", "-", "Required."}));
    EXPECT_EQ(grid->QueueModules[0], 2);
}

TEST(SqGrid, DisplaysOnOneLineShareAQueue) {
    struct Case {
        const char* name;
        int maxQueues;
        std::vector<std::pair<std::string, std::string>> links;  // serial port, or ip + tcp port
        std::vector<int> queues;
    };
    // Displays on one serial port, or on one IP address whatever the TCP port, share a queue.
    // Other links go round the queues, never more than four however many are allowed. A shared
    // line counts in a queue's load: in the last case queue 0 holds two displays, so e goes to
    // queue 1.
    const Case cases[] = {
        {"same COM port, four queues", 4, {{"ttyS0", ""}, {"ttyS1", ""}, {"ttyS0", ""}}, {0, 1, 0}},
        {"same IP, other TCP ports",
         4,
         {{"10.0.0.5", "2101"}, {"10.0.0.6", "2101"}, {"10.0.0.5", "2102"}},
         {0, 1, 0}},
        {"two queues, five links",
         2,
         {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}},
         {0, 1, 0, 1, 0}},
        {"one queue", 1, {{"a", ""}, {"b", ""}, {"c", ""}}, {0, 0, 0}},
        {"never more than four",
         6,
         {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}},
         {0, 1, 2, 3, 0}},
        {"a shared line counts in the running load",
         4,
         {{"a", ""}, {"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}},
         {0, 0, 1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loc = std::make_unique<Location>();
        for (const auto& [where, tcp] : c.links) {
            if (tcp.empty())
                loc->AddSerial(where);
            else
                loc->AddEthernet(where, tcp);
        }
        auto grid = std::make_unique<Grid>();
        loc->Build(*grid, c.maxQueues);
        EXPECT_EQ(Queues(*grid), c.queues);
    }
}

// Links reading "Not defined." or "no ports", or with either half of the address and port
// undefined, get no row, leaving two rows. The display whose type has no files gets a row whose
// module cells read "-", but it gets no queue.
TEST(SqGrid, UndefinedLinksGetNoRowAndTypesWithoutFilesNoQueue) {
    auto loc = std::make_unique<Location>();
    loc->AddSerial("Not defined.");
    loc->AddSerial("no ports");
    loc->AddEthernet("Not defined.", "2101");
    loc->AddEthernet("10.0.0.1", "Not defined.");
    int bare = loc->AddSerial("ttyS3");
    loc->displays[bare].TypeIndex = 1;  // a type without any file
    loc->AddSerial("ttyS4");
    auto grid = std::make_unique<Grid>();
    loc->Build(*grid);
    ASSERT_EQ(grid->DisplayRows, 2);
    EXPECT_EQ(grid->RowDisplay[1], bare);
    EXPECT_EQ(grid->Cells[1][5], "-");
    EXPECT_EQ(Queues(*grid), (std::vector<int>{-1, 1}));
    EXPECT_EQ(grid->QueueDisplays, (std::array<int, 4>{0, 1, 0, 0}));
}

TEST(SqGrid, MoreThan127DisplaysAreRefusedNotWrittenPastTheTables) {
    auto loc = std::make_unique<Location>();
    for (int i = 0; i < 200; ++i) loc->AddSerial("tty" + std::to_string(i));
    auto grid = std::make_unique<Grid>();
    // Of 200 displays, 127 get rows and 73 are refused; RowCount's 128 includes the header row,
    // and every kept display lands in one of the four queues.
    BuildResult result = loc->Build(*grid);
    EXPECT_EQ(result.rows, 127);
    EXPECT_EQ(result.refused, 73);
    EXPECT_EQ(grid->RowCount, 128);
    EXPECT_EQ(grid->QueueDisplays[0] + grid->QueueDisplays[1] + grid->QueueDisplays[2] +
                  grid->QueueDisplays[3],
              127);
}

TEST(SqGrid, SelectionMovesRowsInAndOutOfQueues) {
    auto loc = std::make_unique<Location>();
    loc->AddSerial("a");
    loc->AddSerial("b");
    loc->AddSerial("a");
    auto grid = std::make_unique<Grid>();
    loc->Build(*grid);
    ASSERT_EQ(Queues(*grid), (std::vector<int>{0, 1, 0}));

    // Deselecting every module of row 1 takes it out; reselecting one puts it back beside row 3.
    EXPECT_TRUE(ToggleRow(*grid, 1));
    EXPECT_EQ(grid->Cells[1][12], "NO");
    EXPECT_EQ(Queues(*grid), (std::vector<int>{-1, 1, 0}));
    EXPECT_EQ(grid->QueueModules[0], 8);
    EXPECT_TRUE(ToggleCell(*grid, 1, 7));
    EXPECT_EQ(grid->Cells[1][7], "Required.");
    EXPECT_EQ(Queues(*grid), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(grid->QueueModules[0], 9);

    // A row without a partner on its line goes to the least-loaded of all four queues.
    ToggleRow(*grid, 2);
    ToggleRow(*grid, 2);
    EXPECT_EQ(grid->RowQueue[2], 1);

    // The column: its first selectable cell decides ("NO" in row 1 selects all of it).
    EXPECT_TRUE(ToggleColumn(*grid, 8));
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(grid->Cells[r][8], "Required.") << r;
    EXPECT_TRUE(ToggleColumn(*grid, 8));
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(grid->Cells[r][8], "NO") << r;
    // Column 3 holds the name, so toggling it changes nothing and returns false.
    EXPECT_FALSE(ToggleCell(*grid, 1, 3));  // not a module column
}

TEST(SqGrid, SortingKeepsEachRowWhole) {
    auto loc = std::make_unique<Location>();
    loc->AddSerial("a", "Zeta");
    loc->AddSerial("b", "");
    loc->AddSerial("c", "Alpha");
    auto grid = std::make_unique<Grid>();
    loc->Build(*grid);
    // Sorting by the name column puts the empty name, shown as "-", first. RowDisplay, RowQueue
    // and RowLinkText move with their rows, so display 0's row "a" is found at row 3.
    SortByColumn(*grid, 3);
    EXPECT_EQ(grid->Cells[1][3], "-");
    EXPECT_EQ(grid->Cells[2][3], "Alpha");
    EXPECT_EQ(grid->Cells[3][3], "Zeta");
    EXPECT_EQ(grid->RowDisplay[1], 1);
    EXPECT_EQ(grid->RowQueue[1], 1);
    EXPECT_EQ(grid->RowLinkText[3], "a");
    EXPECT_EQ(grid->RowQueue[3], 0);
    EXPECT_EQ(grid->NextDisplayRow(0, 0), 3);
}
