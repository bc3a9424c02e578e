/*
 * Reads fixed-position fields out of display replies and turns them into numbers. Every field is
 * cut with the 1-based ReplyChars, so a short reply yields short or empty fields rather than an
 * error. Numbers are parsed strictly, and a field that does not parse leaves the caller's value as
 * it was. The identify reply gives a serial number and a board type taken from its prefix. The
 * size reply gives width, height, colour kind and a line count.
 */
#include "link/connectreplies.h"

#include <cctype>

std::string ReplyChars(const std::string& text, size_t from, size_t to) {
    // A start of 0 is read as 1.
    if (from < 1) from = 1;
    // Returns empty for an inverted range or a start past the end; otherwise substr stops at the
    // end, so "ABCDE" from 4 to 9 gives "DE".
    if (to < from || text.size() < from) return {};
    return text.substr(from - 1, to - from + 1);
}

namespace {
bool ParseNumber(const std::string& text, int& value, bool sign) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    bool negative = false;
    if (sign && b < e && (text[b] == '-' || text[b] == '+')) negative = text[b++] == '-';
    // A lone sign, a blank field, or more than nine digits is rejected, so v stays below
    // 1,000,000,000 and cannot overflow an int.
    if (b == e || e - b > 9) return false;
    int v = 0;
    for (size_t i = b; i < e; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        v = v * 10 + (text[i] - '0');
    }
    // value is written only on success, so the defaults in SizeResult survive a field that is not
    // a number.
    value = negative ? -v : v;
    return true;
}
}  // namespace

bool ParseDecimal(const std::string& text, int& value) {
    return ParseNumber(text, value, false);
}

bool ParseInteger(const std::string& text, int& value) {
    return ParseNumber(text, value, true);
}

IdentifyResult DecodeIdentify(const std::string& reply) {
    IdentifyResult r;
    r.serialNumber = ReplyChars(reply, 10, 21);
    if (r.serialNumber.rfind("91B", 0) == 0)
        r.boardType = 1;
    else if (r.serialNumber.rfind("AAC", 0) == 0)
        r.boardType = 0;
    return r;
}

SizeResult DecodeSize(const std::string& reply, bool doubleHeight) {
    SizeResult r;
    ParseDecimal(ReplyChars(reply, 10, 13), r.width);
    ParseDecimal(ReplyChars(reply, 15, 18), r.height);
    r.colourKind = ReplyChars(reply, 20, 20) == "C" ? 2 : 1;
    // Each line takes 8 rows: height 16 gives (16+1)/8 = 2 lines and height 7 gives 1. A height of
    // 0 leaves lines at 0.
    if (r.height != 0) r.lines = (r.height + 1) / 8;
    // Halves the count, rounding up: 2 lines become 1 and 3 become 2.
    if (doubleHeight) r.lines = (r.lines + 1) / 2;
    return r;
}
