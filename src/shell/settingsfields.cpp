/*
 * Parses a signed decimal within int range and, for a bounded field, either reports the conversion
 * error text or replaces an out-of-range value by the bound it crossed.
 */
#include "shell/settingsfields.h"

#include <climits>

namespace settingsfields {

bool AcceptsTyped(char c) {
    return c >= '0' && c <= '9';
}

std::optional<int> StrToInt(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // The cap at INT_MAX + 1 keeps the sum from overflowing on long runs of digits yet still
        // admits "-2147483648"; "+2147483648" passes this test and then fails the range check
        // below.
        if (value > (long long)INT_MAX + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return int(value);
}

std::string ConversionError(const std::string& text) {
    return "'" + text + "' is not a valid integer value";
}

std::optional<std::string> ClampedText(const std::string& text, Bounds bounds, std::string& error) {
    const std::optional<int> value = StrToInt(text);
    if (!value) {
        error = ConversionError(text);
        return std::nullopt;
    }
    if (*value < bounds.lower) return std::to_string(bounds.lower);
    if (*value > bounds.upper) return std::to_string(bounds.upper);
    // An in-range value keeps its own spelling: with bounds 1 to 10, "+05" stays "+05", while "0"
    // becomes "1".
    return text;
}

}  // namespace settingsfields
