/*
 * Holds the fixed texts of Quick Validate and two helpers: AsksFirst decides whether to ask before
 * connecting, and FailureText builds the warning for one display that did not answer.
 */
#include "link/quickvalidate.h"

namespace quickvalidate {

const char* const EthernetQuestion =
    "Quick Validate will connect to and disconnect from Ethernet displays. \nIf the dispay uses a "
    "Quillmoore PCB520, or a BandB Ethernet to serial converter, the device will retain the "
    "connection for 3 minutes and further communication will not be possible during that "
    "period.\n\nDo you wish to continue?";
const char* const NoDisplays = "No displays defined in location.";
const char* const AllOk = "All displays in location are OK.";
const char* const SomeFailed = "One or more of the displays had a communication problem.";

bool AsksFirst(const std::array<display, MaxDisplays>& displays, int highest) {
    // Stops at whichever comes first, highest or MaxDisplays; a negative highest checks no slot
    // and returns false.
    for (int i = 0; i <= highest && i < MaxDisplays; ++i)
        if (!displays[size_t(i)].IsSerial) return true;
    return false;
}

// For a display not on a serial port, the text ends with its IP address, then " on port " and its
// port, then a final ".".
std::string FailureText(const display& d) {
    std::string t = "Unable to communicate with display: " + d.Address;
    if (!d.Name.empty()) t += " '" + d.Name + "'";
    t += " " + d.SerialNumber + " " + std::to_string(d.Width) + " x " + std::to_string(d.Height) +
         " pixels.";
    if (d.IsSerial)
        t += " " + d.SerialPort + " @" + d.Baud + "bps";
    else
        t += " " + d.IPAddress + " on port " + d.IPPort;
    return t + ".";
}

}  // namespace quickvalidate
