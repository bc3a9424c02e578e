// Text is bytes in the logic; a widget sees it as Latin-1.
#pragma once

#include <QString>
#include <string>
#include <vector>

inline QString L1(const std::string& s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}
inline std::string StdL1(const QString& s) {
    return s.toLatin1().toStdString();
}

// A file name is not text: its bytes are the file system's, which Qt reads in the file-name
// encoding. Every path that crosses between bytes and Qt goes through these two.
QString PathQ(const std::string& path);
std::string PathBytes(const QString& path);

// Text that may carry file names among bytes meant as Latin-1 (a log line, a status line, a box's
// text): every well-formed UTF-8 sequence is read as UTF-8, as the file system names a path, and
// every other byte as the Latin-1 character it is. A display's reply or a Latin-1 name thus shows
// as before, and a path in any script shows as its folder is named.
std::vector<char32_t> ShownChars(const std::string& bytes);
QString ShownQ(const std::string& bytes);
// The bytes of shown text (UTF-8), which ShownQ reads back as the same text.
std::string ShownBytes(const QString& text);
