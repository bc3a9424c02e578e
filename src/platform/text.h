// Text is bytes in the logic; a widget sees it as Latin-1.
#pragma once

#include <QString>
#include <string>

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
