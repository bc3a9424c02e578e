// How the link, command and upload code reports: the status bar, the main log with a type word,
// and the I/O log in the colour of its kind.
#pragma once

#include <string>

namespace linkreport {

void Status(const std::string& s);
void Log(const std::string& type, const std::string& s);
void IoInfo(const std::string& s);
void IoError(const std::string& s);
// Status bar, main log, and the I/O log (errors in the error colour, the rest as information).
void Report(const std::string& s, const std::string& type);
// Main log and I/O log, no status text.
void LogBoth(const std::string& s, const std::string& type);

}  // namespace linkreport
