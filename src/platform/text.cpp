/*
 * Converts between byte strings and Qt strings. Paths pass through Qt's file-name encoding.
 * Display text reads each well-formed UTF-8 sequence as its code point, and every other byte as
 * the Latin-1 character of the same value.
 */
#include "platform/text.h"

#include <QFile>
#include <algorithm>

QString PathQ(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
}

std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

namespace {
// The length of the well-formed UTF-8 sequence at `at`, or 0 when the bytes there form none
// (no overlong forms, no surrogates, nothing above U+10FFFF).
size_t Utf8Length(const std::string& s, size_t at, char32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    size_t n;
    // low and high bound only the second byte. After E0 it must be A0 or more (no overlong form),
    // after ED at most 9F (no surrogate), after F0 at least 90, and after F4 at most 8F (nothing
    // past U+10FFFF).
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are excluded as leads because they could only start overlong forms; continuation
    // bytes and F5 upward fall to the final else.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string counts as not well-formed.
    if (at + n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i) {
        const unsigned char c = byte(at + i);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
        // E2 82 AC builds 0x02, then 0x82, then 0x20AC.
        code = (code << 6) | (c & 0x3F);
    }
    return n;
}
}  // namespace

std::vector<char32_t> ShownChars(const std::string& bytes) {
    std::vector<char32_t> chars;
    chars.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t code = 0;
        const size_t n = Utf8Length(bytes, i, code);
        if (n == 0) {
            // A byte that starts no sequence is kept as Latin-1, so "caf" followed by E9 ends with
            // U+00E9.
            chars.push_back(static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            chars.push_back(code);
            i += n;
        }
    }
    return chars;
}

QString ShownQ(const std::string& bytes) {
    // Most text is ASCII, and a log floods with it.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; }))
        return L1(bytes);
    const std::vector<char32_t> chars = ShownChars(bytes);
    return QString::fromUcs4(chars.data(), qsizetype(chars.size()));
}

std::string ShownBytes(const QString& text) {
    return text.toUtf8().toStdString();
}
