// A simulated LED display: what it is (address, serial number, size...) and how it answers a
// command frame. Pure data and text functions, no I/O: the lines (serial_line.h, tcp_line.h) move
// the bytes and apply the scripted faults.
//
// Replies in application mode: characters 1 to 9 are a header that the program does not read,
// data start at character 10, and the reply ends with "]" (or a NUL, see replyEnd):
//
//   " [" + status + address + echo + " " + data + "]"
//     status  "R" for an answer, "Y" / "N" for the request to enter the loader ("!zz]": "Y"
//             unless loader.refuseEnter; the display then restarts into its loader, sim_loader.h)
//     echo    the last three characters of the command's query ("!?n" for "!up00!?n]")
//
// Data by command body (positions are 1-based in the whole reply):
//   "!up00!?n]", "!?n]"  10-21 serial number
//   "!?z]"               10-13 width, 15-18 height (decimal, zero padded), 20 "C" colour / "M"
//   "!?d]"               10 day of week (1 = Monday), 11-12 day, 13-14 month, 15-16 year
//   "!?t]"               10-11 hours, 12-13 minutes, 14-15 seconds
//   "!?e]"               10-14 failed LEDs (5 digits)
//   "!?j]"               10-11 switch byte, two hexadecimal digits (bit 7 = lever 1)
//   "!?v]"               firmware text, e.g. "4.12,0419/A" (first part, ",", second part, "/")
//   "!?b]"               10-12 brightness (3 digits)
//   "!?h]", "!?o]"       a short status text
//   "!??]"               configuration lines "key=value:" separated by CR LF
//   anything else        "OK" (content and control commands are acknowledged, not evaluated)
#pragma once

#include <map>
#include <string>

#include "sim/sim_loader.h"

namespace sim {

// What a display runs: its application (display frames) or its loader (loader frames).
enum class Mode { Application, Loader };

struct SimDisplay {
    std::string address = "0A";                 // two characters, "0A" .. "1Z"
    std::string serialNumber = "91B000000001";  // "91B..." PCB630/631 family, "AAC..." PCB410
    int width = 96;                             // pixels
    int height = 16;                            // pixels
    int colourKind = 1;                         // 2 = colour ("C" in the size reply), else mono
    int switches = 0x00;                        // switch byte of "!?j]"
    int brightness = 100;                       // "!?b]"
    int failedLeds = 0;                         // "!?e]"
    std::string firmware = "4.12,0419/A";       // "!?v]"
    std::string config{};                       // "!??]" data; empty = a default for the family
    std::string date{};                         // "!?d]" data; empty = today (local time)
    std::string time{};                         // "!?t]" data; empty = now (local time)
    std::string replyEnd = "]";  // last byte(s) of every reply; "\0"-ended is allowed
    // Data (from character 10, without the end) that replaces the built-in answer to a body,
    // e.g. {"!?z]", "0128 0032 C"}.
    std::map<std::string, std::string> replies{};
    LoaderSettings loader{};  // the resident loader, its delays and scripted faults
};

// One frame as received: the bytes between two NULs, with the address and body read from it.
struct ParsedFrame {
    std::string address;  // two characters after the first "["; empty when there is none
    std::string body;     // everything after the address
};
ParsedFrame ParseFrame(const std::string& raw);

// The default configuration text for a display's board family.
std::string DefaultConfig(const SimDisplay& display);

// The data part (from character 10) of the answer to body, before any override.
std::string ReplyData(const SimDisplay& display, const std::string& body);

// The whole application-mode reply to body, end included.
std::string BuildReply(const SimDisplay& display, const std::string& body);

}  // namespace sim
