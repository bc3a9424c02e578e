// The text content, clear and control commands as frames, and what Send Content and Clear do to
// the display record. No widgets: the main window reads its controls into these structures.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "locations/display.h"

namespace frames {

// " [" + address + body.
std::string Frame(const std::string& address, const std::string& body);

struct ContentLine {
    bool enabled = false;
    std::string text;
    bool scroll = false;
    std::string justification = "L";  // "L", "C" or "R"
    int colourIndex = 0;              // 0 red, 1 green, 2 amber
};

struct ContentSettings {
    bool doubleHeight = false;  // DOUBLE_HEIGHT_LINES
    std::string mode = "5";     // DOUBLE_HEIGHT_MODE, used only with double height
    bool twoDigitDl = false;    // TWO_DIGIT_DL
};

std::string ContentMessage(const std::string& address, const ContentSettings& settings,
                           const std::array<ContentLine, 4>& lines);
std::string ClearMessage(const std::string& address, const ContentSettings& settings,
                         const std::array<bool, 4>& enabled);

// A display acknowledges content with "OK" where its reply's data begin (character 10).
bool ContentAcknowledged(const std::string& reply);
// What the user is told when the display at address answered content with anything else.
std::string ContentRefused(const std::string& address, const std::string& reply);

// The display record after Send Content and after Clear Display.
void StoreContent(display& d, const std::array<ContentLine, 4>& lines);
void StoreClear(display& d, const std::array<bool, 4>& enabled);

// Control command bodies.
std::string SetTimeBody(int hours, int minutes, int seconds);
// weekday 1 = Monday .. 7 = Sunday.
std::string SetDateBody(int year, int month, int day, int weekday);
std::string SetBrightnessBody(int position);
std::string FreeCommandBody(const std::string& text);
std::string TestPatternBody(int n);  // 0 = off

// What a control command sends, in order, and the test-pattern flag afterwards: the flag follows
// every test-pattern transaction whatever its result, and the commands that need a normal display
// switch a pattern that may still show off first.
struct ControlPlan {
    std::vector<std::string> bodies;
    bool patternOn = false;
};
ControlPlan TestPatternPlan(int n);
// body empty: only the pattern off, if needed (the panel's Done).
ControlPlan PatternOffThen(bool patternOn, const std::string& body);

}  // namespace frames
