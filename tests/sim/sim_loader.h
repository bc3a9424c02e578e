// A simulated display's resident loader: what it answers to each loader frame and what it keeps.
// Pure data and text functions; the lines (sim_line.h) route frames to it and time its replies.
//
// Loader frames are " %%" + the 12-character serial number + " " + body; the body is what a
// fault is keyed by (e.g. "ver\r\n", "load app\r\n", ":00000001FF\r\n"). Replies, each one line
// ended by CR LF (positions 1-based):
//   "ver"          PCB410 ("AAC..."): "000 Application Loader Rev" + version
//                  others:            "000 Legacy Loader Version " + version
//                  so the major digit is character 27 and the minor number 29-30 for both
//   "load AREA"    "001 OK Expecting hex" (PCB410) / "001 OK Expecting Hex"; an empty area or a
//                  refused load: "002 ERR Load refused"
//   a record       "020 OK [n]", n counted from 1 since the load; the end-of-file record (type
//                  01) is answered "021 OK Upload complete" instead. A record that is not Intel
//                  HEX or fails its checksum: "024 ERR Checksum [n]"; a record without a load:
//                  "023 ERR Not expecting hex". Either error drops the module.
//   "burn AREA"    after a complete module of that area: "031 OK Flash programming complete"
//                  (PCB410) / "000 OK Flash programmed", and the module is kept as burnt;
//                  otherwise "032 ERR Nothing to burn"
//   "A"            abort: drops the module, "040 OK Aborted"
//   "run app"      no reply: the display restarts into its application
//   anything else  "099 ERR Unknown command"
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

// How a display's loader behaves, scripted faults included. Lives in SimDisplay::loader.
struct LoaderSettings {
    int bootDelayMs = 500;         // after an acknowledged "!zz]", deaf until the loader runs
    int runAppDelayMs = 500;       // after "run app", deaf until the application runs
    std::string version = "2.01";  // "M.mm" of the version reply
    bool refuseEnter = false;      // "!zz]" answered "N": the display stays in its application
    bool silent = false;           // the loader answers nothing (it still takes "run app")
    bool refuseLoad = false;       // "load" answered "002 ERR Load refused"
    int failRecord = 0;            // record N (from 1 since the load) answered "022 ERR ... [N]"
    int silentFromRecord = 0;      // from record N on the loader hangs: nothing is answered or
                                   // done, "run app" included, until its settings are set again
    bool failBurn = false;         // "burn" answered "033 ERR Flash programming failed"
    bool dropLeadingZero = false;  // "20 OK [n]" and "21 OK Upload complete", as some loaders
};

// A module the loader programmed: its records as received (line ends cut) and the bytes they
// put at each address (extended address records applied).
struct BurntModule {
    std::vector<std::string> records;
    std::map<uint32_t, uint8_t> bytes;
};

// What the loader holds between frames.
struct LoaderSession {
    bool expecting = false;  // a load was accepted and records are taken
    bool complete = false;   // the end-of-file record came: a burn may follow
    bool hung = false;       // silentFromRecord was reached
    std::string area;        // of the last accepted load
    int records = 0;         // records received since that load
    std::vector<std::string> received;
    std::map<std::string, BurntModule> burnt;  // by area; a later burn replaces an earlier one
    int burns = 0;
    int aborts = 0;
};

// The reply to a loader frame's body ("" = none) and whether the loader leaves for the
// application. serialNumber decides the board family's texts.
struct LoaderAnswer {
    std::string reply;
    bool runApp = false;
};
LoaderAnswer AnswerLoader(const LoaderSettings& settings, const std::string& serialNumber,
                          LoaderSession& session, const std::string& body);

// Intel HEX helpers, also for tests that compare a burnt module with its source file.
// The record texts of a file: each from its ":" up to the next line end.
std::vector<std::string> HexRecords(const std::string& fileText);
// True when record (without its line end) is well-formed with a correct checksum.
bool HexRecordValid(const std::string& record);
// The bytes the data records put at each address.
std::map<uint32_t, uint8_t> HexImage(const std::vector<std::string>& records);

}  // namespace sim
