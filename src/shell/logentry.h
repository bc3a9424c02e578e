// Formatting of main-log entries: the time stamp, the type tags and the block and in-line forms.
#pragma once

#include <string>
#include <vector>

namespace logentry {

// A broken-down local time.
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

struct StampOptions {
    bool suppress = false;      // no stamp at all
    bool milliseconds = false;  // add ":ss.mmm" after the minute
    bool usDate = true;         // year/day/month instead of year/month/day
};

// The local date and time now (safe on any thread).
DateTime Now();

// "<TIME>2024/28/02 09:05</TIME>", or "" when suppressed.
std::string TimeStamp(const StampOptions& options, const DateTime& at);

// "20240228090507": the stamp of a log file name.
std::string FileStamp(const DateTime& at);

// The type word split at "/" into at most this many levels; the rest is dropped.
constexpr size_t kMaxLevels = 16;
std::vector<std::string> SplitLevels(const std::string& type);

// Removes leading and trailing bytes of code 32 or below.
std::string Trim(const std::string& text);

// A user's text for an entry, shown as typed wherever that is safe: it can never open or close a
// tag, and the XML-like reader (decoding references) reads it back as itself. Only these become
// references: "<" and ">"; an "&" that would start a reference; a quote or apostrophe that
// starts the text (the reader would take a quoted value); and the last of an odd number of
// double quotes (the reader takes a run between two whole, and an unpaired one would take the
// entries after it).
std::string CommentText(const std::string& text);

// The lines of one entry, in order; empty when the type is empty.
std::vector<std::string> FormatEntry(const std::string& stamp, bool inLine, int indent,
                                     const std::string& type, const std::string& message,
                                     bool openTag, bool closeTag);

}  // namespace logentry
