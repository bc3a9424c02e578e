// The firmware panel's time texts: the time a module's transfer has taken and the estimate of
// what remains, from the records sent against the module's last record index.
#pragma once

#include <cstdint>
#include <string>

namespace uploadtimes {

// "1 hour, " / "N hours, " (nothing for 0), then minutes and seconds with their own words.
std::string Parts(int64_t hours, int64_t minutes, int64_t seconds);
// "Time elapsed " + the parts of the elapsed whole seconds, read as a time of day.
std::string ElapsedText(int64_t elapsedSeconds);
// "Estimated time remaining: " + the parts of the remaining whole seconds.
std::string EstimateText(int64_t remainingSeconds);
// E x maximum / position - E in whole seconds (E the elapsed seconds as a time of day); 0 when
// nothing was sent yet.
int64_t RemainingSeconds(int64_t elapsedSeconds, int maximum, int position);
// The times are shown once position x 100 / maximum (integer division) is above 1.
bool ShowsTimes(int position, int maximum);

}  // namespace uploadtimes
