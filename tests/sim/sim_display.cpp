/*
 * Builds a simulated display's answers to application-mode frames. ParseFrame splits a raw frame
 * into address and body. BuildReply chooses the status letter and takes data from display.replies
 * when the body has an override, else from ReplyData. It then wraps the data in the header and
 * replyEnd. Dates and times come from the local clock unless the display fixes them.
 */
#include "sim/sim_display.h"

#include <cstdio>
#include <ctime>

namespace sim {

namespace {

// Formats up to three ints into at most 63 characters; snprintf truncates anything longer, and
// arguments the format does not use are ignored.
std::string Printf(const char* format, int a, int b = 0, int c = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return parts;
}

// The query a body asks, as echoed in the header: the last "!" and the two characters after it.
std::string Echo(const std::string& body) {
    std::string::size_type bang = body.rfind('!');
    std::string echo = bang == std::string::npos ? body.substr(0, 3) : body.substr(bang, 3);
    // A body shorter than its query, such as "!x]", would carry "]" into the echo; it is dropped
    // and the echo padded with blanks to three, "!x ".
    if (!echo.empty() && echo.back() == ']') echo.pop_back();
    echo.resize(3, ' ');
    return echo;
}

}  // namespace

ParsedFrame ParseFrame(const std::string& raw) {
    ParsedFrame frame;
    std::string::size_type open = raw.find('[');
    // A "[" followed by at least two characters is needed; otherwise both fields stay empty.
    // Example: "x[0A!?n]" gives address "0A" and body "!?n]".
    if (open == std::string::npos || raw.size() < open + 3) return frame;
    frame.address = raw.substr(open + 1, 2);
    frame.body = raw.substr(open + 3);
    return frame;
}

std::string DefaultConfig(const SimDisplay& display) {
    if (display.serialNumber.rfind("91B", 0) == 0) {
        return "pld=0x21:\r\n"
               "FontId01,Ver=0042.0007:\r\n"
               "FontId02,Ver=0043.0002:\r\n"
               "MinBr=010:\r\n"
               "MaxBr=100:\r\n";
    }
    // Integer division: height 16 gives (16+1)/8 = 2 lines, and height 32 gives 4.
    return "Board=410:\r\nLines=" + std::to_string((display.height + 1) / 8) + ":\r\n";
}

std::string ReplyData(const SimDisplay& display, const std::string& body) {
    auto query = [&](const char* code) { return body == code; };
    if (query("!up00!?n]") || query("!?n]")) return display.serialNumber;
    if (query("!?z]")) {
        return Printf("%04d %04d ", display.width, display.height) +
               (display.colourKind == 2 ? "C" : "M");
    }
    if (query("!?d]")) {
        if (!display.date.empty()) return display.date;
        std::tm now = LocalNow();
        // tm_wday counts Sunday as 0; Sunday becomes 7 so that Monday is 1.
        int weekday = now.tm_wday == 0 ? 7 : now.tm_wday;
        return Printf("%d%02d", weekday, now.tm_mday) +
               Printf("%02d%02d", now.tm_mon + 1, now.tm_year % 100);
    }
    if (query("!?t]")) {
        if (!display.time.empty()) return display.time;
        std::tm now = LocalNow();
        return Printf("%02d%02d%02d", now.tm_hour, now.tm_min, now.tm_sec);
    }
    if (query("!?e]")) return Printf("%05d", display.failedLeds);
    // Only the low byte goes out, as two uppercase hexadecimal digits.
    if (query("!?j]")) return Printf("%02X", display.switches & 0xFF);
    if (query("!?v]")) return display.firmware;
    if (query("!?b]")) return Printf("%03d", display.brightness);
    if (query("!?h]") || query("!?o]")) return "00 OK";
    if (query("!??]")) return display.config.empty() ? DefaultConfig(display) : display.config;
    return "OK";
}

std::string BuildReply(const SimDisplay& display, const std::string& body) {
    // Every body except "!zz]" gets "R"; "!zz]" gets "N" when the loader refuses to enter and "Y"
    // otherwise.
    std::string status = body != "!zz]" ? "R" : display.loader.refuseEnter ? "N" : "Y";
    auto custom = display.replies.find(body);
    std::string data = custom != display.replies.end() ? custom->second : ReplyData(display, body);
    return " [" + status + display.address + Echo(body) + " " + data + display.replyEnd;
}

}  // namespace sim
