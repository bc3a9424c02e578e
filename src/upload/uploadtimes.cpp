/*
 * Spells whole seconds as the panel's time texts. Elapsed time is folded into a single day and
 * remaining time is floored at zero. The estimate scales the elapsed time by how much of the
 * module is still unsent.
 */
#include "upload/uploadtimes.h"

namespace uploadtimes {

namespace {

// The elapsed time is shown as a time of day: a day and more starts again at 0 hours.
int64_t TimeOfDay(int64_t seconds) {
    // 90000 seconds (25 hours) gives 3600, shown as 1 hour; a negative span shows as 0.
    return seconds < 0 ? 0 : seconds % 86400;
}

}  // namespace

std::string Parts(int64_t hours, int64_t minutes, int64_t seconds) {
    std::string s;
    if (hours == 1)
        s = "1 hour, ";
    else if (hours > 1)
        s = std::to_string(hours) + " hours, ";
    s += std::to_string(minutes) + (minutes == 1 ? " min, " : " mins, ");
    s += std::to_string(seconds) + (seconds == 1 ? " second. " : " seconds.");
    return s;
}

std::string ElapsedText(int64_t elapsedSeconds) {
    const int64_t e = TimeOfDay(elapsedSeconds);
    return "Time elapsed " + Parts(e / 3600, (e / 60) % 60, e % 60);
}

std::string EstimateText(int64_t remainingSeconds) {
    const int64_t r = remainingSeconds < 0 ? 0 : remainingSeconds;
    return "Estimated time remaining: " + Parts(r / 3600, (r / 60) % 60, r % 60);
}

int64_t RemainingSeconds(int64_t elapsedSeconds, int maximum, int position) {
    if (position <= 0) return 0;
    const int64_t e = TimeOfDay(elapsedSeconds);
    // Example: 60 s elapsed at position 100 of maximum 400 gives 60 x 400 / 100 - 60 = 180 s still
    // to go.
    return e * maximum / position - e;
}

bool ShowsTimes(int position, int maximum) {
    // The product is taken in 64 bits so position x 100 cannot overflow int; with maximum 400, the
    // times appear from position 8 (800 / 400 = 2, above 1), not at 7 (700 / 400 = 1).
    return maximum > 0 && int64_t(position) * 100 / maximum > 1;
}

}  // namespace uploadtimes
