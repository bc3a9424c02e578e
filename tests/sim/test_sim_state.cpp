// Set commands change what the simulated display answers; anything malformed changes nothing.
#include <gtest/gtest.h>

#include "sim/sim_state.h"

// Each row starts from a fresh SimDisplay, so a refused body must leave date and time empty and
// brightness at 100, exactly what an untouched display holds.
TEST(SimState, SetCommandsChangeTheAnswers) {
    const struct {
        std::string body;
        bool applied;
        std::string date, time;
        int brightness;
    } cases[] = {
        {"!st090503]", true, "", "090503", 100},
        {"!sd7120218]", true, "7021218", "", 100},  // sent month first, answered day first
        {"!sb005]", true, "", "", 5},
        {"!st0905]", false, "", "", 100},
        {"!st09050x]", false, "", "", 100},
        {"!sb1000]", false, "", "", 100},
        {"!tp1]", false, "", "", 100},
    };
    for (const auto& c : cases) {
        sim::SimDisplay d;
        EXPECT_EQ(sim::ApplySetCommand(d, c.body), c.applied) << c.body;
        EXPECT_EQ(d.date, c.date) << c.body;
        EXPECT_EQ(d.time, c.time) << c.body;
        EXPECT_EQ(d.brightness, c.brightness) << c.body;
    }
    sim::SimDisplay d;
    // The date stored by the set command is read back through the query, which answers the stored
    // day-first text unchanged.
    ASSERT_TRUE(sim::ApplySetCommand(d, "!sd7120218]"));
    EXPECT_EQ(sim::ReplyData(d, "!?d]"), "7021218");
}
