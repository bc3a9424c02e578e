// What the set commands change in a simulated display, so that a value set by the program is
// what the next query returns. A clock set this way stands still at the value set, so a test
// reads back exactly what it sent.
//   "!st" hhmmss "]"        time
//   "!sd" w MM DD YY "]"    date (weekday 1 = Monday; month before day, as sent)
//   "!sb" nnn "]"           brightness
#pragma once

#include <string>

#include "sim/sim_display.h"

namespace sim {

// Applies body to display when it is a set command; false for any other body (or a malformed
// one, which changes nothing).
bool ApplySetCommand(SimDisplay& display, const std::string& body);

}  // namespace sim
