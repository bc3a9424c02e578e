/*
 * Turns the raw replies of the display status query into the texts and flags of a QueryView.
 * Fixed-position fields of each reply are read as numbers, clamped and formatted as dates, times,
 * counts, firmware strings and switch levers. The configuration memo's lines are searched for
 * keyed values. Each Pair is shown only when its reply arrived, apart from width and height, which
 * always come from the context.
 */
#include "link/queryreplies.h"

#include <algorithm>

#include "link/connectreplies.h"
#include "platform/digits.h"

namespace query {

namespace {

// Entry 0 of both tables is never used for text, because DecodeDate refuses a weekday or month of
// 0.
const char* const DayNames[8] = {"",          "Monday,", "Tuesday,",  "Wednesday,",
                                 "Thursday,", "Friday,", "Saturday,", "Sunday,"};
// August carries no comma of its own: the date text puts the comma after the day or month.
const char* const MonthNames[13] = {"",        "January",  "February", "March",  "April",
                                    "May",     "June",     "July",     "August", "September",
                                    "October", "November", "December"};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Anything else counts as the display family has always counted it.
    return c > '9' ? c - 55 : c - 48;
}

// Reads the fields of a date or time reply; false when one is not a number or is negative (a
// negative number has no place in the name tables nor in the text).
bool ReadFields(const std::string& reply, std::initializer_list<std::pair<size_t, size_t>> at,
                int* out) {
    // Fields are written to out in the order given, so the caller's array must hold one int per
    // position pair.
    for (auto [from, to] : at) {
        if (!ParseInteger(ReplyChars(reply, from, to), *out) || *out < 0) return false;
        ++out;
    }
    return true;
}

// The reply without its terminator: a short reply's field would otherwise read the "]".
std::string Data(const std::string& reply) {
    // Only one trailing "]" is removed. Date and time decoding pass the reply without this step.
    return !reply.empty() && reply.back() == ']' ? reply.substr(0, reply.size() - 1) : reply;
}

}  // namespace

int DecodeSwitchByte(const std::string& reply) {
    const std::string f = ReplyChars(Data(reply), 10, 11);
    // A reply too short to hold both switch characters reads as 0, with all levers off.
    if (f.size() < 2) return 0;
    // For example "A5" gives 165 (binary 10100101). DecodeQuery maps the top bit to lever 1, so
    // levers 1, 3, 6 and 8 are on.
    return (HexDigit(f[0]) * 16 + HexDigit(f[1])) & 0xFF;
}

std::string PlainNumber(const std::string& text) {
    int v = 0;
    // A numeric field loses its leading zeros ("007" becomes "7"); anything else is shown as
    // received.
    return ParseInteger(text, v) ? std::to_string(v) : text;
}

std::string DecodeFailedLeds(const std::string& reply) {
    return PlainNumber(ReplyChars(Data(reply), 10, 14));
}

std::string DecodeBrightness(const std::string& reply) {
    return PlainNumber(ReplyChars(Data(reply), 10, 12));
}

std::string DecodeDate(const std::string& reply, bool usDate) {
    int f[4];  // day of week, day, month, year
    if (!ReadFields(reply, {{10, 10}, {11, 12}, {13, 14}, {15, 16}}, f)) return "undefined.";
    // A zero weekday or month names nothing in the tables.
    if (f[0] == 0 || f[2] == 0) return "undefined.";
    // Values too large are clamped rather than refused: weekday 9 becomes Monday, day 45 becomes
    // 31, month 13 becomes December and year 123 becomes 99.
    const int weekday = f[0] > 7 ? 1 : f[0];
    const int day = f[1] > 31 ? 31 : f[1];
    const int month = f[2] > 12 ? 12 : f[2];
    const int year = f[3] > 99 ? 99 : f[3];
    const std::string dayText = std::to_string(day);
    std::string t = DayNames[weekday];
    // The US order puts the month before the day.
    t.append(" ").append(usDate ? MonthNames[month] : dayText);
    t.append(" ").append(usDate ? dayText : MonthNames[month]);
    return t.append(", 20").append(TwoDigits(year));
}

std::string DecodeTime(const std::string& reply) {
    int f[3];
    if (!ReadFields(reply, {{10, 11}, {12, 13}, {14, 15}}, f)) return "undefined.";
    // Only values above the limit reset to 0, so an hour of 24 or a minute of 60 is shown as it
    // is.
    const int h = f[0] > 24 ? 0 : f[0];
    const int m = f[1] > 60 ? 0 : f[1];
    const int s = f[2] > 60 ? 0 : f[2];
    return TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
}

std::string DecodeFirmware(const std::string& reply) {
    // 1-based positions of the last "," and "/", 0 when absent.
    const size_t c = reply.rfind(',') == std::string::npos ? 0 : reply.rfind(',') + 1;
    const size_t s = reply.rfind('/') == std::string::npos ? 0 : reply.rfind('/') + 1;
    // Neither part reaches back into the reply's header.
    const std::string first = c > 10 ? ReplyChars(reply, 10, c - 1) : std::string();
    const size_t from = std::max<size_t>(c + 1, 10);
    // The second part starts after the comma, or at position 10 when there is none, and ends
    // before the last "/". It is empty when there is no "/" beyond that start.
    const std::string second = s > from ? ReplyChars(reply, from, s - 1) : std::string();
    return first + "-" + second;
}

bool GetConfigValue(const std::vector<std::string>& lines, const std::string& key,
                    std::string& value, char terminator) {
    if (key.empty()) return false;
    for (const std::string& line : lines) {
        if (line.size() < 2) continue;
        // Every start position in every line is tried except the last character; the first line
        // containing the key wins, at its leftmost match.
        for (size_t p = 0; p + 1 < line.size(); ++p) {
            if (line.compare(p, key.size(), key) != 0) continue;
            const std::string rest = line.substr(p + key.size());
            // With terminator '*' the value stops at NUL, LF, CR or a space; otherwise at the
            // first terminator character, or at the end of the line when there is none. Line
            // "pld=3.2:x" with key "pld=" and ':' gives "3.2".
            const size_t end = terminator == '*' ? rest.find_first_of(std::string("\0\n\r ", 4))
                                                 : rest.find(terminator);
            value = rest.substr(0, end);
            return true;
        }
    }
    return false;
}

QueryView DecodeQuery(const QueryReplies& r, const QueryContext& c) {
    QueryView v;
    const std::string who = "Information for display " + c.address;
    v.statusBar = who + (c.name.empty() ? "" : ":'" + c.name + "'") + " retrieved.";
    v.statusLabel = who + ":";

    if (!c.loaderVersion.empty()) v.loader = {true, c.loaderVersion};

    if (!r.switches.empty()) {
        v.switchPicture = true;
        const int b = DecodeSwitchByte(r.switches);
        for (int lever = 0; lever < 8; ++lever) v.levers[size_t(lever)] = b & (0x80 >> lever);
    }

    if (!r.serialNumber.empty()) {
        const IdentifyResult id = DecodeIdentify(r.serialNumber);
        v.serialNumber = {true, id.serialNumber};
        v.pcbType.shown = true;
        // A negative board type leaves the PCB type text empty and tells the caller to keep the
        // text its label already shows.
        v.keepPcbType = id.boardType < 0;
        if (id.boardType >= 0) v.pcbType.text = id.boardType == 1 ? "PCB630/631" : "PCB410";
    }

    if (!r.estatus.empty()) v.failedLeds = {true, DecodeFailedLeds(r.estatus)};
    if (!r.date.empty()) v.date = {true, DecodeDate(r.date, c.usDate)};
    if (!r.time.empty()) v.time = {true, DecodeTime(r.time)};
    if (!r.firmware.empty()) v.firmware = {true, DecodeFirmware(r.firmware)};

    v.width = {true, std::to_string(c.reportedWidth) + " pixels"};
    v.height = {true, std::to_string(c.reportedHeight) + " pixels"};
    // The warnings compare the size stored for the display with the size it reported, not with
    // each other's widths.
    if (c.height != c.reportedHeight) {
        const std::string m = "Display reports height as " + std::to_string(c.reportedHeight) +
                              " but display is specified in the KVR as " +
                              std::to_string(c.height) + " pixels.";
        v.warnHeight = true;
        v.warnHeightHint = m + "|" + m;
    }
    if (c.width != c.reportedWidth) {
        const std::string m = "Display reports width as " + std::to_string(c.reportedWidth) +
                              " but display is specified in the KVR as " + std::to_string(c.width) +
                              " pixels wide.";
        v.warnWidth = true;
        v.warnWidthHint = m + "|" + m;
    }

    // Fonts not found keep "None.", which the caller writes into the font labels even when they
    // stay hidden.
    for (Pair& f : v.fonts) f.text = "None.";
    if (c.boardType == 1) {
        std::string value;
        if (GetConfigValue(r.configLines, "pld=", value, ':') && !value.empty())
            v.pld = {true, value};
        for (int n = 1; n <= 4; ++n) {
            value.clear();
            const std::string key = "FontId0" + std::to_string(n) + ",Ver=";
            // A font value is used only when it starts with a digit. Its characters 1 to 4 and 6
            // to 9 become "RF" + first + "-" + second.
            if (GetConfigValue(r.configLines, key, value, ':') && !value.empty() &&
                value[0] >= '0' && value[0] <= '9')
                v.fonts[size_t(n - 1)] = {
                    true, "RF" + ReplyChars(value, 1, 4) + "-" + ReplyChars(value, 6, 9)};
        }
        value.clear();
        if (GetConfigValue(r.configLines, "MinBr=", value, ':') && !value.empty()) {
            v.minBrSet = true;
            v.minBr = PlainNumber(value);
        }
        value.clear();
        if (GetConfigValue(r.configLines, "MaxBr=", value, ':') && !value.empty()) {
            v.maxBrSet = true;
            v.maxBr = PlainNumber(value);
        }
    }

    if (!r.brightness.empty()) {
        std::string b = DecodeBrightness(r.brightness);
        // The limits are appended only when MaxBr was found; minBr is then shown as found, which
        // may be empty.
        if (c.boardType == 1 && !v.maxBr.empty())
            b += " (maxBr=" + v.maxBr + ", minBr=" + v.minBr + ")";
        v.brightness = {true, b};
    }
    return v;
}

}  // namespace query
