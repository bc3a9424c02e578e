// The rules of the settings window's numeric fields, without widgets: which keys a field takes,
// the integer conversion and its error text, and the clamping of a bounded field.
#pragma once

#include <optional>
#include <string>

namespace settingsfields {

struct Bounds {
    int lower;
    int upper;
};

// The characters a numeric field lets the user type: the digits 0 to 9 only (editing keys such
// as backspace carry no character and are always let through).
bool AcceptsTyped(char c);

// A whole decimal number in int range, an optional sign first; anything else (empty, blanks,
// letters, overflow) is no number.
std::optional<int> StrToInt(const std::string& text);

// "'" + text + "' is not a valid integer value"
std::string ConversionError(const std::string& text);

// Leaving a bounded field: the text it must show afterwards (the bound that was crossed, or the
// same text), or nothing when the text is no number; `error` then holds the text to show.
std::optional<std::string> ClampedText(const std::string& text, Bounds bounds, std::string& error);

}  // namespace settingsfields
