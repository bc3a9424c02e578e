// The texts and the question rule of Quick Validate, which connects to every addressed display of
// the location and disconnects again.
#pragma once

#include <array>
#include <string>

#include "locations/display.h"

namespace quickvalidate {

extern const char* const EthernetQuestion;
extern const char* const NoDisplays;
extern const char* const AllOk;
extern const char* const SomeFailed;

// Ethernet devices keep a connection for minutes: the user is asked first when any slot up to the
// highest one is not a serial display (a free slot counts, its flag being clear).
bool AsksFirst(const std::array<display, MaxDisplays>& displays, int highest);
// The warning for a display that did not answer.
std::string FailureText(const display& d);

}  // namespace quickvalidate
