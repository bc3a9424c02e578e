// Decoding of the identify and size replies read when a display is connected.
#pragma once

#include <string>

struct IdentifyResult {
    std::string serialNumber;  // characters 10 to 21 of the reply (shorter when the reply is)
    int boardType = -1;        // 1 for "91B...", 0 for "AAC...", -1 when the prefix is unknown
};

IdentifyResult DecodeIdentify(const std::string& reply);

struct SizeResult {
    int width = 0;       // characters 10 to 13; 0 when not a number
    int height = 0;      // characters 15 to 18; 0 when not a number
    int lines = 0;       // from the height, halved (rounding up) with double-height lines
    int colourKind = 1;  // 2 when character 20 is "C"
};

SizeResult DecodeSize(const std::string& reply, bool doubleHeight);

// A whole decimal number (blanks around it allowed); false for anything else.
bool ParseDecimal(const std::string& text, int& value);
// The same with an optional sign ("-12", "+3").
bool ParseInteger(const std::string& text, int& value);

// Characters from..to (1-based, both included) of a reply, cut short where the reply ends: every
// field of every reply is read through it, so a short reply never reads outside its text.
std::string ReplyChars(const std::string& text, size_t from, size_t to);
