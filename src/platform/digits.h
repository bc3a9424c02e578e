// Numbers written with a fixed count of digits, as the display commands, times, dates and file
// names carry them.
#pragma once

#include <string>

// A number that is not negative, in decimal, with zeros in front up to `width` digits: (7, 2) is
// "07", (5, 3) is "005", and (123, 2) stays "123".
inline std::string ZeroPadded(int value, size_t width) {
    const std::string digits = std::to_string(value);
    if (digits.size() >= width) return digits;
    std::string out;
    out.reserve(width);
    out.append(width - digits.size(), '0');
    out.append(digits);
    return out;
}

// Hours, minutes, seconds, days and months: two digits at least.
inline std::string TwoDigits(int value) {
    return ZeroPadded(value, 2);
}
