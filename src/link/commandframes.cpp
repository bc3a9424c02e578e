/*
 * Builds the text frames sent to a display and the record changes that go with them. Content and
 * clear messages start with the same head: " [", the address, "!ps01" and a mode. Each enabled
 * line adds a numbered line start and its text, and "!pl01]" closes the message. Replies to
 * content are checked for "OK" at character 10, and the refusal text is built from the reply's
 * data. Control commands are bodies that are framed later. A control plan puts a test-pattern
 * switch-off ahead of commands that need a normal display.
 */
#include "link/commandframes.h"

#include <algorithm>

#include "link/connectreplies.h"
#include "platform/digits.h"

namespace frames {

namespace {

// "!dl" + the line number, two digits when the setting asks for them.
std::string LineStart(const ContentSettings& s, int n) {
    return "!dl" + (s.twoDigitDl ? TwoDigits(n) : std::to_string(n));
}

std::string Head(const std::string& address, const ContentSettings& s) {
    // The mode setting counts only with double height; otherwise the head always asks for mode
    // "1". For example, address "01" without double height gives " [01!ps01!m1".
    return Frame(address, "!ps01") + "!m" + (s.doubleHeight ? s.mode : "1");
}

// Index 0, 1 and 2 are the same order as the colours StoreContent records. Any other index adds no
// code, so the text follows the "<" directly.
const char* ColourCode(int index) {
    switch (index) {
        case 0:
            return "\\r";
        case 1:
            return "\\g";
        case 2:
            return "\\a";
        default:
            return "";
    }
}

}  // namespace

std::string Frame(const std::string& address, const std::string& body) {
    return " [" + address + body;
}

bool ContentAcknowledged(const std::string& reply) {
    // The start is clamped to the reply's length, so a reply of nine characters or fewer compares
    // an empty string and gives false instead of throwing.
    return reply.compare(std::min<size_t>(9, reply.size()), 2, "OK") == 0;
}

std::string ContentRefused(const std::string& address, const std::string& reply) {
    // The answer's data, or all of a reply too short to have a header.
    std::string answer = reply.size() > 9 ? reply.substr(9) : reply;
    // Drops the "]" that closes the reply, so only the display's own words reach the message.
    if (!answer.empty() && answer.back() == ']') answer.pop_back();
    return "Display " + address + " refused the content: " + answer;
}

std::string ContentMessage(const std::string& address, const ContentSettings& settings,
                           const std::array<ContentLine, 4>& lines) {
    std::string m = Head(address, settings);
    for (int n = 1; n <= 4; ++n) {
        const ContentLine& l = lines[size_t(n - 1)];
        if (!l.enabled) continue;
        m += LineStart(settings, n) + (l.scroll ? "S1" : "jp") + l.justification + "<" +
             ColourCode(l.colourIndex) + l.text + ">";
    }
    return m + "!pl01]";
}

std::string ClearMessage(const std::string& address, const ContentSettings& settings,
                         const std::array<bool, 4>& enabled) {
    std::string m = Head(address, settings);
    for (int n = 1; n <= 4; ++n)
        if (enabled[size_t(n - 1)]) m += LineStart(settings, n) + "jpL< >";
    return m + "!pl01]";
}

void StoreContent(display& d, const std::array<ContentLine, 4>& lines) {
    // Indexed by colourIndex in the same order as ColourCode.
    static const int colours[] = {ColourRed, ColourGreen, ColourYellow};
    for (size_t i = 0; i < 4; ++i) {
        // Disabled lines are emptied here, whereas StoreClear leaves their text as it was.
        d.ContentLines[i] = lines[i].enabled ? lines[i].text : std::string();
        d.ShownLines[i] = d.ContentLines[i];
        // 0 starts a scrolling line at its beginning; -1 marks a line that does not scroll.
        d.ScrollPos[i] = lines[i].scroll ? 0 : -1;
        // An index outside 0..2 keeps the line's previous colour.
        if (lines[i].colourIndex >= 0 && lines[i].colourIndex <= 2)
            d.LineColour[i] = colours[lines[i].colourIndex];
    }
    d.ContentShown = true;
}

void StoreClear(display& d, const std::array<bool, 4>& enabled) {
    for (size_t i = 0; i < 4; ++i) {
        // Only enabled lines lose their text, but scrolling and colour are reset on all four.
        if (enabled[i]) d.ContentLines[i].clear();
        if (enabled[i]) d.ShownLines[i].clear();
        d.ScrollPos[i] = -1;
        d.LineColour[i] = ColourRed;
    }
    d.ContentShown = false;
}

std::string SetTimeBody(int hours, int minutes, int seconds) {
    return "!st" + TwoDigits(hours) + TwoDigits(minutes) + TwoDigits(seconds) + "]";
}

std::string SetDateBody(int year, int month, int day, int weekday) {
    // The fields go weekday, month, day, then characters 3 and 4 of the year, which are its last
    // two digits for a four-digit year.
    return "!sd" + std::to_string(weekday) + TwoDigits(month) + TwoDigits(day) +
           ReplyChars(std::to_string(year), 3, 4) + "]";
}

std::string SetBrightnessBody(int position) {
    return "!sb" + ZeroPadded(position, 3) + "]";
}

std::string FreeCommandBody(const std::string& text) {
    return text + "]";
}

std::string TestPatternBody(int n) {
    return "!tp" + std::to_string(n) + "]";
}

ControlPlan TestPatternPlan(int n) {
    // The flag is on for any pattern but 0, whatever the display answers.
    return {{TestPatternBody(n)}, n != 0};
}

ControlPlan PatternOffThen(bool patternOn, const std::string& body) {
    ControlPlan p;
    // The switch-off goes first, so the command after it reaches a display that is no longer
    // showing a pattern.
    if (patternOn) p.bodies.push_back(TestPatternBody(0));
    // With an empty body the plan holds at most the switch-off, and nothing at all when no pattern
    // is on.
    if (!body.empty()) p.bodies.push_back(body);
    return p;
}

}  // namespace frames
