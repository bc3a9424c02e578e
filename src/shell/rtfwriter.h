// A small rich-text writer for the log files: a colour table and one paragraph per line.
#pragma once

#include <string>
#include <vector>

#include "shell/logmodel.h"

namespace rtf {

// Escapes "\", "{", "}", tabs and characters outside printable ASCII for a rich-text body. The
// bytes are read as the log window shows them (ShownChars): Latin-1 characters as code-page
// bytes, others as Unicode.
std::string Escape(const std::string& text);

// The whole document: each line one paragraph in its colour.
std::string Document(const std::vector<LogLine>& lines);

// Writes the document to a new file named path, or path numbered ("<stem>-2<ext>" ...) when that
// name is taken: a log already there is never replaced. Answers the name written, or "" with the
// reason in `error`.
std::string WriteNewFile(const std::string& path, const std::vector<LogLine>& lines,
                         std::string& error);

}  // namespace rtf
