// The firmware panel's elapsed and remaining time texts.
#include <gtest/gtest.h>

#include "upload/uploadtimes.h"

// Hours appear only when nonzero, and a one-second text ends in a space after the full stop, the
// same length as the plural. Seconds are read as a time of day: 86462 wraps to 62, shown as 1 min,
// 2 seconds.
TEST(UploadTimes, ElapsedTexts) {
    struct Case {
        int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "Time elapsed 0 mins, 0 seconds."},
        {1, "Time elapsed 0 mins, 1 second. "},
        {61, "Time elapsed 1 min, 1 second. "},
        {125, "Time elapsed 2 mins, 5 seconds."},
        {3600, "Time elapsed 1 hour, 0 mins, 0 seconds."},
        {2 * 3600 + 60 + 59, "Time elapsed 2 hours, 1 min, 59 seconds."},
        {86400 + 62, "Time elapsed 1 min, 2 seconds."},  // read as a time of day
    };
    for (const Case& c : cases) EXPECT_EQ(uploadtimes::ElapsedText(c.seconds), c.text);
}

// The remaining time is elapsed × maximum / position − elapsed: 10 × 100 / 3 = 333, minus 10 gives
// 323, or 5 mins, 23 seconds. A full or zero position gives 0.
TEST(UploadTimes, Estimates) {
    struct Case {
        int64_t elapsed;
        int maximum;
        int position;
        int64_t remaining;
        const char* text;
    };
    const Case cases[] = {
        {10, 100, 50, 10, "Estimated time remaining: 0 mins, 10 seconds."},
        {10, 100, 3, 323, "Estimated time remaining: 5 mins, 23 seconds."},  // 1000/3 - 10
        {60, 4095, 20, 12225, "Estimated time remaining: 3 hours, 23 mins, 45 seconds."},
        {7, 100, 100, 0, "Estimated time remaining: 0 mins, 0 seconds."},
        {7, 100, 0, 0, "Estimated time remaining: 0 mins, 0 seconds."},
    };
    for (const Case& c : cases) {
        const int64_t r = uploadtimes::RemainingSeconds(c.elapsed, c.maximum, c.position);
        // The elapsed and position values name which case failed.
        EXPECT_EQ(r, c.remaining) << c.elapsed << " " << c.position;
        EXPECT_EQ(uploadtimes::EstimateText(r), c.text);
    }
}

// Times show once position × 100 / maximum, in integer division, reaches 2. A maximum of 0 never
// shows them.
TEST(UploadTimes, ShownOncePercentReachesTwo) {
    EXPECT_FALSE(uploadtimes::ShowsTimes(0, 100));
    EXPECT_FALSE(uploadtimes::ShowsTimes(1, 100));
    EXPECT_TRUE(uploadtimes::ShowsTimes(2, 100));
    EXPECT_FALSE(uploadtimes::ShowsTimes(81, 4095));  // 8100 / 4095 = 1
    EXPECT_TRUE(uploadtimes::ShowsTimes(82, 4095));
    EXPECT_FALSE(uploadtimes::ShowsTimes(5, 0));  // no module loaded yet
}
