// The sequenced upload's grid of displays and modules, without widgets: which displays get a row,
// which modules each needs, which queue each row goes to, and the user's selection. The window
// (TFormSequencedUpload) shows it and the control tick walks it.
//
// Row 0 holds the captions; display rows are 1 .. DisplayRows. A display's row takes the queue of
// an earlier row on the same link (same COM port, or same IP address whatever the TCP port),
// otherwise the least-loaded queue, so displays that share a line are served one after another.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "locations/display.h"

namespace sqgrid {

constexpr int MaxQueues = 4;
constexpr int RowSlots = 128;  // row 0 is the header
constexpr int MaxDisplayRows = RowSlots - 1;
constexpr int Columns = 13;
constexpr int FirstModuleColumn = 5;
constexpr int LastModuleColumn = 12;
constexpr int LoaderColumn = 5;

extern const char* const Required;      // "Required."
extern const char* const NotSelected;   // "NO"
extern const char* const NotAvailable;  // "-"

extern const std::array<const char*, Columns> Captions;
extern const std::array<int, Columns> Widths;

// The queue colours as 0xRRGGBB (queue 1 to 4), and the grey of cells without a queue.
extern const std::array<unsigned, MaxQueues> QueueRgb;
constexpr unsigned GreyRgb = 0xF0F0F0;

// The module file row (index into AvailableDisplayType::ModulePath) of a module column:
// PCB410 files when loaderKind is 0, PCB630 otherwise; -1 when that family has none.
int ModuleFileRow(int column, int loaderKind);
// The display type names a file for the column's module in either family (Font 4: PCB630 only).
bool TypeHasModule(const AvailableDisplayType& type, int column);

// A module cell under transfer holds "UP" + the queue index ("UP0".."UP3"); -1 for any other text.
int TransferQueue(const std::string& cell);
// What the window shows for a cell's text: columns 0-4 as they are; a module cell its mark
// ("REQ" for "Required.", "NO", "NAK", "?", "OK" for anything else, nothing for "-"), or while
// it is under transfer the part sent, percentOf(queue) + "%".
std::string ShownText(const std::string& cell, int column,
                      const std::function<int(int queue)>& percentOf);

// A display with an address and a defined link gets a row.
bool DisplayUsed(const display& d);

struct Grid {
    Grid() { Clear(); }
    void Clear();

    std::array<std::array<std::string, Columns>, RowSlots> Cells{};
    std::array<int, RowSlots> RowDisplay{};
    std::array<int, RowSlots> RowQueue{};
    // The link of each row's display, kept with the row when rows are sorted.
    std::array<bool, RowSlots> RowSerial{};
    std::array<std::string, RowSlots> RowLinkText{};  // COM port or IP address
    int DisplayRows = 0;
    int RowCount = 1;  // header included
    std::array<int, MaxQueues> QueueDisplays{};
    std::array<int, MaxQueues> QueueModules{};

    // Both rows' displays are on one line: same COM port, or same IP address.
    bool SharesLink(int a, int b) const;
    bool HasRequired(int row) const;
    // The first row after `after` (0: from the first) of queue q with a required module; -1.
    int NextDisplayRow(int queue, int after) const;
};

struct BuildResult {
    int rows = 0;
    int refused = 0;  // used displays beyond the rows the grid holds
};

// Fills the grid from the location (slots 0..highest), MAXIMUM_SQ_QUEUES queues at most.
BuildResult Build(Grid& grid, const std::array<display, MaxDisplays>& displays, int highest,
                  const std::array<AvailableDisplayType, MaxDisplayTypes>& types, int maxQueues);

void RecountQueues(Grid& grid);
void CountQueue(Grid& grid, int queue);

// The user's selection; each recounts the queues when it changed anything.
bool ToggleRow(Grid& grid, int row);
bool ToggleColumn(Grid& grid, int column);
bool ToggleCell(Grid& grid, int row, int column);
void SortByColumn(Grid& grid, int column);
void SwapRows(Grid& grid, int a, int b);

}  // namespace sqgrid
