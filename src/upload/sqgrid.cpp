/*
 * Builds and edits the sequenced upload's grid as plain arrays. Build turns the location's
 * displays into rows, marks each module column "Required." or "-" from the display type, and gives
 * each row a queue. The Toggle functions and SortByColumn then change the marks or the row order.
 * Each toggle that acts, and each sort, ends in RecountQueues: it gives a queue to rows that need
 * a module again, then CountQueue drops rows with none and rebuilds each queue's display and
 * module counts. The per-row arrays share one row index and must move together, which SwapRows
 * does.
 */
#include "upload/sqgrid.h"

#include <utility>

namespace sqgrid {

const char* const Required = "Required.";
const char* const NotSelected = "NO";
const char* const NotAvailable = "-";

const std::array<const char*, Columns> Captions = {
    "Address", "Port/IP",  "Size",   "Name",   "Type",   "Loader", "App",
    "Config",  "Messsage", "Font 1", "Font 2", "Font 3", "Font 4"};
const std::array<int, Columns> Widths = {50, 90, 60, 100, 120, 60, 60, 60, 60, 60, 60, 60, 60};

// Kept as the colour values the queue panels were designed with (blue-green-red), as RGB.
const std::array<unsigned, MaxQueues> QueueRgb = {0xFFF7A3, 0x8BFF96, 0xFFC495, 0xB5A9FF};

namespace {
// DisplayUsed compares the display's port, baud and IP fields with this text: a link left at it
// counts as undefined.
const char* const kNotDefined = "Not defined.";

// Module columns 5..12 -> PCB410 and PCB630 rows of the display type.
constexpr std::array<int, 8> kRow410 = {3, 0, 1, 2, 4, 5, 6, -1};
constexpr std::array<int, 8> kRow630 = {10, 7, 8, 9, 11, 12, 13, 14};

std::string OrDash(const std::string& s) {
    return s.empty() ? "-" : s;
}

// Keeps the first queue with the fewest displays, so ties go to the lowest index: counts {2,1,1}
// give queue 1.
int LeastLoaded(const Grid& grid, int queues) {
    int best = 0;
    for (int q = 1; q < queues; ++q)
        if (grid.QueueDisplays[q] < grid.QueueDisplays[best]) best = q;
    return best;
}
}  // namespace

int ModuleFileRow(int column, int loaderKind) {
    if (column < FirstModuleColumn || column > LastModuleColumn) return -1;
    // Indexed by column minus FirstModuleColumn. Column 5 gives file row 3 for PCB410 and 10 for
    // PCB630. Column 12 gives -1 for PCB410, so only a PCB630 file can make a type need it.
    return (loaderKind == 0 ? kRow410 : kRow630)[column - FirstModuleColumn];
}

bool TypeHasModule(const AvailableDisplayType& type, int column) {
    for (int kind : {0, 1}) {
        int row = ModuleFileRow(column, kind);
        if (row >= 0 && !type.ModulePath[row].empty()) return true;
    }
    return false;
}

int TransferQueue(const std::string& cell) {
    // Only a three-character text starting with "UP" can qualify. "UP2" gives 2, while a third
    // character whose value falls outside 0..MaxQueues-1 gives -1.
    if (cell.size() != 3 || cell.compare(0, 2, "UP") != 0) return -1;
    const int queue = cell[2] - '0';
    return queue >= 0 && queue < MaxQueues ? queue : -1;
}

std::string ShownText(const std::string& cell, int column,
                      const std::function<int(int queue)>& percentOf) {
    // Order matters: "-" is tested before the transfer marker, and the marker before "Required.".
    // Any module text not listed falls through to "OK", and with no percentOf a transfer shows
    // "0%".
    if (column < FirstModuleColumn) return cell;
    if (cell == NotAvailable) return "";
    if (const int queue = TransferQueue(cell); queue >= 0)
        return std::to_string(percentOf ? percentOf(queue) : 0) + "%";
    if (cell == Required) return "REQ";
    if (cell == NotSelected || cell == "NAK" || cell == "?") return cell;
    return "OK";
}

bool DisplayUsed(const display& d) {
    // Serial rows need a port and a baud, network rows an IP address and port. A serial display
    // with an empty port or "no ports" gets no row.
    if (!d.HasAddress || d.Address.empty()) return false;
    if (d.IsSerial)
        return d.SerialPort != kNotDefined && d.SerialPort != "no ports" && !d.SerialPort.empty() &&
               d.Baud != kNotDefined;
    return d.IPAddress != kNotDefined && d.IPPort != kNotDefined && !d.IPAddress.empty();
}

void Grid::Clear() {
    for (auto& row : Cells) row.fill("");
    RowDisplay.fill(-1);
    RowQueue.fill(-1);
    RowSerial.fill(false);
    RowLinkText.fill("");
    DisplayRows = 0;
    // DisplayRows 0 means no display rows, and the 1-based loops elsewhere rely on that. RowCount
    // starts at 1 for the caption row.
    RowCount = 1;
    QueueDisplays.fill(0);
    QueueModules.fill(0);
    for (int c = 0; c < Columns; ++c) Cells[0][c] = Captions[c];
}

bool Grid::SharesLink(int a, int b) const {
    // The serial flag is compared too, so a port name and an IP address with equal text do not
    // share a link. For network rows the TCP port plays no part.
    return RowSerial[a] == RowSerial[b] && RowLinkText[a] == RowLinkText[b];
}

bool Grid::HasRequired(int row) const {
    for (int c = FirstModuleColumn; c <= LastModuleColumn; ++c)
        if (Cells[row][c] == Required) return true;
    return false;
}

int Grid::NextDisplayRow(int queue, int after) const {
    // Rows with nothing required are skipped even while they keep a queue. Passing after = 0
    // starts from row 1.
    for (int r = after + 1; r <= DisplayRows; ++r)
        if (RowQueue[r] == queue && HasRequired(r)) return r;
    return -1;
}

BuildResult Build(Grid& grid, const std::array<display, MaxDisplays>& displays, int highest,
                  const std::array<AvailableDisplayType, MaxDisplayTypes>& types, int maxQueues) {
    grid.Clear();
    BuildResult result;
    // Clamped to 1..MaxQueues: 0 gives 1 queue, 7 gives 4.
    int queues = maxQueues < 1 ? 1 : (maxQueues > MaxQueues ? MaxQueues : maxQueues);
    for (int i = 0; i <= highest && i < MaxDisplays; ++i) {
        const display& d = displays[i];
        if (!DisplayUsed(d)) continue;
        // Once every display row is taken, later used displays are only counted in refused.
        if (grid.DisplayRows == MaxDisplayRows) {
            ++result.refused;
            continue;
        }
        int r = ++grid.DisplayRows;
        grid.RowDisplay[r] = i;
        grid.RowSerial[r] = d.IsSerial;
        grid.RowLinkText[r] = d.IsSerial ? d.SerialPort : d.IPAddress;
        auto& cells = grid.Cells[r];
        cells[0] = d.Address;
        cells[1] = grid.RowLinkText[r];
        cells[2] = std::to_string(d.Width) + "x" + std::to_string(d.Height);
        cells[3] = OrDash(d.Name);
        // An out-of-range TypeIndex leaves type null, which shows "-" as the type and "-" in every
        // module column.
        const AvailableDisplayType* type =
            d.TypeIndex >= 0 && d.TypeIndex < MaxDisplayTypes ? &types[d.TypeIndex] : nullptr;
        cells[4] = OrDash(type ? type->Name : "");
        for (int c = FirstModuleColumn; c <= LastModuleColumn; ++c)
            cells[c] = type && TypeHasModule(*type, c) ? Required : NotAvailable;

        int queue = 0;
        // Row 1, or a single queue, takes queue 0. Otherwise the nearest earlier row on the same
        // link gives its queue. Failing that, LeastLoaded uses the counts built so far: three rows
        // on different links with two queues go 0, 1, 0.
        if (r > 1 && queues >= 2) {
            int shared = -1;
            for (int j = r - 1; j >= 1 && shared < 0; --j)
                if (grid.SharesLink(r, j)) shared = j;
            queue = shared >= 0 ? grid.RowQueue[shared] : LeastLoaded(grid, queues);
        }
        grid.RowQueue[r] = queue;
        ++grid.QueueDisplays[queue];
    }
    grid.RowCount = grid.DisplayRows + 1;
    result.rows = grid.DisplayRows;
    // Every row has a queue by now, so this mainly recounts. Rows with no required module lose
    // their queue and the counts are rebuilt from the cells.
    RecountQueues(grid);
    return result;
}

void RecountQueues(Grid& grid) {
    for (int r = 1; r <= grid.DisplayRows; ++r) {
        // Only rows without a queue that now need a module are placed, such as rows CountQueue
        // dropped and the user re-selected.
        if (grid.RowQueue[r] >= 0 || !grid.HasRequired(r)) continue;
        int queue = -1;
        // Searches from the last row down, so the highest-numbered other row on the same link that
        // has a queue gives it. Failing that, the least loaded of all MaxQueues queues is taken.
        for (int j = grid.DisplayRows; j >= 1 && queue < 0; --j)
            if (j != r && grid.RowQueue[j] >= 0 && grid.SharesLink(r, j)) queue = grid.RowQueue[j];
        if (queue < 0) queue = LeastLoaded(grid, MaxQueues);
        grid.RowQueue[r] = queue;
        // Counted at once so the next unplaced row in this loop sees the load; CountQueue below
        // rebuilds the counts anyway.
        ++grid.QueueDisplays[queue];
    }
    for (int q = 0; q < MaxQueues; ++q) CountQueue(grid, q);
}

void CountQueue(Grid& grid, int queue) {
    int displays = 0, modules = 0;
    for (int r = 1; r <= grid.DisplayRows; ++r) {
        if (grid.RowQueue[r] != queue) continue;
        int required = 0;
        for (int c = FirstModuleColumn; c <= LastModuleColumn; ++c)
            if (grid.Cells[r][c] == Required) ++required;
        // A row with nothing required leaves its queue, so NextDisplayRow and the counts pass it
        // by.
        if (required == 0) {
            grid.RowQueue[r] = -1;
            continue;
        }
        ++displays;
        modules += required;
    }
    grid.QueueDisplays[queue] = displays;
    grid.QueueModules[queue] = modules;
}

namespace {
// "NO" <-> "Required."; anything else has no flip.
const char* Flipped(const std::string& cell) {
    if (cell == NotSelected) return Required;
    if (cell == Required) return NotSelected;
    return nullptr;
}

// A selection only ever rewrites a choice: "-" and what a run has written into a cell ("OK",
// "NAK", ...) stay, as the summary reports them when the window is left.
void Choose(std::string& cell, const char* text) {
    // Only "NO" and "Required." cells are rewritten, so a row holding "-", "NO" and "OK" changes
    // just its "NO".
    if (Flipped(cell)) cell = text;
}
}  // namespace

bool ToggleRow(Grid& grid, int row) {
    if (row < 1 || row > grid.DisplayRows) return false;
    int first = FirstModuleColumn;
    while (first <= LastModuleColumn && grid.Cells[row][first] == NotAvailable) ++first;
    if (first > LastModuleColumn) return false;
    const char* text = Flipped(grid.Cells[row][first]);
    if (!text) return false;
    for (int c = first; c <= LastModuleColumn; ++c) Choose(grid.Cells[row][c], text);
    RecountQueues(grid);
    return true;
}

bool ToggleColumn(Grid& grid, int column) {
    if (column < FirstModuleColumn || column > LastModuleColumn) return false;
    int first = 1;
    while (first <= grid.DisplayRows && grid.Cells[first][column] == NotAvailable) ++first;
    if (first > grid.DisplayRows) return false;
    // Unlike ToggleRow, any first text other than "NO" sets the column to "NO", including "OK";
    // Choose still leaves cells written by a run alone.
    const char* text = grid.Cells[first][column] == NotSelected ? Required : NotSelected;
    for (int r = first; r <= grid.DisplayRows; ++r) Choose(grid.Cells[r][column], text);
    RecountQueues(grid);
    return true;
}

bool ToggleCell(Grid& grid, int row, int column) {
    if (row < 1 || row > grid.DisplayRows || column < FirstModuleColumn ||
        column > LastModuleColumn)
        return false;
    std::string& cell = grid.Cells[row][column];
    if (cell == NotAvailable) return false;
    // A cell with no flip is left as it is, yet the call still recounts and returns true.
    if (const char* text = Flipped(cell)) cell = text;
    RecountQueues(grid);
    return true;
}

void SwapRows(Grid& grid, int a, int b) {
    // Every per-row array is swapped, so the queue and link fields stay with their cells. Queue
    // counts need no change because a row keeps its queue.
    std::swap(grid.Cells[a], grid.Cells[b]);
    std::swap(grid.RowDisplay[a], grid.RowDisplay[b]);
    std::swap(grid.RowQueue[a], grid.RowQueue[b]);
    std::swap(grid.RowSerial[a], grid.RowSerial[b]);
    std::swap(grid.RowLinkText[a], grid.RowLinkText[b]);
}

void SortByColumn(Grid& grid, int column) {
    if (column < 0 || column >= Columns) return;
    int last = grid.DisplayRows;
    // Bubble sort over rows 1..DisplayRows. With strict >, equal cells keep their order. Cells
    // compare as strings, so "128x16" sorts before "96x16".
    for (int pass = 1; pass < last; ++pass)
        for (int r = 1; r <= last - pass; ++r)
            if (grid.Cells[r][column] > grid.Cells[r + 1][column]) SwapRows(grid, r, r + 1);
    // Recounted because the placing of unqueued rows depends on row order.
    RecountQueues(grid);
}

}  // namespace sqgrid
