// Decoding of the eleven status-query replies into what the diagnostics panel shows. No widgets:
// the main window gathers the replies, calls DecodeQuery and applies the result.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace query {

// Reads switches from characters 10 and 11, two hexadecimal digits, high digit first; bit 7 is
// lever 1. A field shorter than two characters shows no lever. This decoder, failed LEDs and
// brightness read the reply without its closing "]".
int DecodeSwitchByte(const std::string& reply);
// Failed LEDs (characters 10 to 14): the number without leading zeros, or the characters as
// they are when they are not a number.
std::string DecodeFailedLeds(const std::string& reply);
// "Wednesday, 24 December, 2018" ("December 24" with usDate), or "undefined." (also for a
// weekday or month of 0).
std::string DecodeDate(const std::string& reply, bool usDate);
// "09:05:03", or "undefined.".
std::string DecodeTime(const std::string& reply);
// Firmware text "first-second" from "...first,second/...".
std::string DecodeFirmware(const std::string& reply);
// Brightness (characters 10 to 12) without leading zeros, or as it is.
std::string DecodeBrightness(const std::string& reply);
// A number text without leading zeros when it is one, else unchanged.
std::string PlainNumber(const std::string& text);

// Looks key up in the configuration lines: the value after the first match, up to terminator
// (or, for "*", up to a NUL, line feed, carriage return or blank) or the end of the line.
bool GetConfigValue(const std::vector<std::string>& lines, const std::string& key,
                    std::string& value, char terminator);

// The raw replies of one query run (the whole reply texts) and the configuration lines.
struct QueryReplies {
    std::string date, time, estatus, switches, serialNumber, firmware, brightness;
    std::vector<std::string> configLines;
};

// What the query reads from the display record, the settings and the query window.
struct QueryContext {
    std::string address, name;
    int boardType = -1;  // 1 = PCB630/631
    int width = 0, height = 0;
    int reportedWidth = 0, reportedHeight = 0;
    bool usDate = false;
    std::string loaderVersion;
};

struct Pair {
    bool shown = false;
    std::string text;
};

struct QueryView {
    std::string statusBar;    // also the INFORMATION log entry
    std::string statusLabel;  // LabelStatus
    Pair loader, serialNumber, pcbType, failedLeds, brightness, date, time, firmware, width, height,
        pld;
    bool keepPcbType = false;  // an unknown prefix leaves the board label as it was
    std::array<Pair, 4> fonts;
    bool switchPicture = false;
    std::array<bool, 8> levers{};  // levers 1..8
    bool warnWidth = false, warnHeight = false;
    std::string warnWidthHint, warnHeightHint;  // "M|M"
    bool minBrSet = false, maxBrSet = false;
    std::string minBr, maxBr;  // for the query window
};

QueryView DecodeQuery(const QueryReplies& replies, const QueryContext& context);

}  // namespace query
