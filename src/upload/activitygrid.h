// The activity summary's rows, without widgets: one row per connection, whose later columns
// receive the disconnection and module-burn times of that connection.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

constexpr int ActivityColumnCount = 13;
// Activity kinds are the column they write.
constexpr int ActivityConnect = 3;
constexpr int ActivityDisconnect = 4;
constexpr int ActivityFirstModule = 5;  // module m burnt: kind m + 4
constexpr int ActivityLastModule = 12;

struct ActivityColumn {
    const char* Title;
    int Width;  // pixels
};
extern const std::array<ActivityColumn, ActivityColumnCount> ActivityColumns;

// A local date and time, broken down.
struct ActivityStamp {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
std::string ActivityDateText(const ActivityStamp& when);  // 2026/12/06
std::string ActivityTimeText(const ActivityStamp& when);  // 09:05:03

class ActivityGrid {
public:
    using Row = std::array<std::string, ActivityColumnCount>;

    ActivityGrid();

    // Row 0 holds the titles; rows are only ever added.
    const std::vector<Row>& Rows() const { return rows_; }
    // The row of the most recent connection, 0 while there is none.
    int CurrentRow() const { return currentRow_; }

    // Records an activity of the display `displayKey` (its slot). A connection opens a row with
    // the link (address or port, baud or TCP port), the text and the date and time; any other
    // kind writes its time into the display's own latest row, so displays connected side by side
    // never fill each other's rows. Returns the row written, 0 when there was none to write.
    int Add(int displayKey, const std::string& linkAddress, const std::string& linkPort,
            const std::string& text, int kind, const ActivityStamp& when);

private:
    std::vector<Row> rows_;
    int currentRow_ = 0;
    std::map<int, int> latestRow_;  // display key -> row of its latest connection
};
