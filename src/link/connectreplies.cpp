#include "link/connectreplies.h"

#include <cctype>

namespace {
// 1-based characters from..to of text, cut short where the text ends.
std::string Characters(const std::string& text, size_t from, size_t to) {
    if (text.size() < from) return {};
    return text.substr(from - 1, to - from + 1);
}
}  // namespace

bool ParseDecimal(const std::string& text, int& value) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    if (b == e || e - b > 9) return false;
    int v = 0;
    for (size_t i = b; i < e; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        v = v * 10 + (text[i] - '0');
    }
    value = v;
    return true;
}

IdentifyResult DecodeIdentify(const std::string& reply) {
    IdentifyResult r;
    r.serialNumber = Characters(reply, 10, 21);
    if (r.serialNumber.rfind("91B", 0) == 0)
        r.boardType = 1;
    else if (r.serialNumber.rfind("AAC", 0) == 0)
        r.boardType = 0;
    return r;
}

SizeResult DecodeSize(const std::string& reply, bool doubleHeight) {
    SizeResult r;
    ParseDecimal(Characters(reply, 10, 13), r.width);
    ParseDecimal(Characters(reply, 15, 18), r.height);
    r.colourKind = reply.size() >= 20 && reply[19] == 'C' ? 2 : 1;
    if (r.height != 0) r.lines = (r.height + 1) / 8;
    if (doubleHeight) r.lines = (r.lines + 1) / 2;
    return r;
}
