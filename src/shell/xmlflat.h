// The XML-like reader: settings, defaults and location files are not parsed into a tree but
// flattened into lines "PATH value", where PATH is the upper-case names of the open elements
// (and attributes) joined by "/". No widgets here: the log form and the location reader call it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace xmlflat {

// Buffer bounds of the reader; longer names, paths and values are cut to these lengths.
constexpr size_t kMaxName = 255;
constexpr size_t kMaxPath = 16383;
constexpr size_t kMaxText = 16383;
constexpr size_t kMaxAttributeValue = 65535;
constexpr size_t kMaxCData = 4095;
constexpr int kMaxSteps = 99999;

// Whether the references "&lt;", "&gt;", "&amp;", "&quot;" and "&apos;" in text and values are
// read as the characters they stand for (CDATA is always taken as it stands, and any other "&" is
// kept). The log writes a user's text that way; settings and location files are read byte for
// byte, as they always were.
enum class References { Literal, Decode };

// The text with those five references replaced by their characters.
std::string DecodeReferences(const std::string& text);

// Appends the flattened lines ("PATH value") of `source` to `table` (it does not clear it).
// Every close-tag mismatch calls onError with the text to log (the caller writes the ERROR entry
// and the I/O error line).
void Flatten(const std::string& source, std::vector<std::string>& table,
             const std::function<void(const std::string&)>& onError,
             References references = References::Literal);

// The first line that starts with key + " "; fills value and answers true; leaves value untouched
// otherwise.
bool Lookup(const std::vector<std::string>& table, const std::string& key, std::string& value);

}  // namespace xmlflat
