/*
 * Fills the activity summary's rows. The constructor seeds row 0 with the column titles. Add
 * either appends a connection row or writes a time into a later column of that display's latest
 * connection row, found through a map keyed by display slot.
 */
#include "upload/activitygrid.h"

#include "platform/digits.h"

// Titles and pixel widths in column order. A column's index equals the activity kind that writes
// it: 3 for the connection, 4 for the disconnection, 5 to 12 for the modules.
const std::array<ActivityColumn, ActivityColumnCount> ActivityColumns = {{
    {"Address/Port", 90},
    {"Port/Baud", 60},
    {"Serial Number", 90},
    {"Connected", 120},
    {"Disconn.", 60},
    {"App.", 50},
    {"Config", 50},
    {"Message", 50},
    {"Font 1", 50},
    {"Font 2", 50},
    {"Font 3", 50},
    {"Font 4", 50},
    {"Loader", 50},
}};

std::string ActivityDateText(const ActivityStamp& when) {
    // The year is written unpadded; month and day always take two digits.
    return std::to_string(when.Year) + "/" + TwoDigits(when.Month) + "/" + TwoDigits(when.Day);
}

std::string ActivityTimeText(const ActivityStamp& when) {
    return TwoDigits(when.Hour) + ":" + TwoDigits(when.Minute) + ":" + TwoDigits(when.Second);
}

ActivityGrid::ActivityGrid() {
    Row titles;
    for (int c = 0; c < ActivityColumnCount; ++c) titles[c] = ActivityColumns[c].Title;
    rows_.push_back(titles);
}

int ActivityGrid::Add(int displayKey, const std::string& linkAddress, const std::string& linkPort,
                      const std::string& text, int kind, const ActivityStamp& when) {
    if (kind == ActivityConnect) {
        Row row;
        row[0] = linkAddress;
        row[1] = linkPort;
        row[2] = text;
        row[3] = ActivityDateText(when) + " " + ActivityTimeText(when);
        rows_.push_back(row);
        currentRow_ = int(rows_.size()) - 1;
        // A later connection of the same display replaces its entry, so later activities go to the
        // newest row.
        latestRow_[displayKey] = currentRow_;
        return currentRow_;
    }
    // Only kinds 4 to 12 write a time. Any other kind returns 0, which is the title row's index
    // and here means nothing was written.
    if (kind < ActivityDisconnect || kind > ActivityLastModule) return 0;
    const auto latest = latestRow_.find(displayKey);
    if (latest == latestRow_.end()) return 0;  // never connected while the program ran
    // Only the time goes into the cell; the date appears once, in the row's connection column.
    rows_[latest->second][kind] = ActivityTimeText(when);
    return latest->second;
}
