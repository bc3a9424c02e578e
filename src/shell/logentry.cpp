/*
 * Builds the lines of main-log entries: a time stamp from Now, the type split into nested tag
 * levels, and the trimmed message laid out on one line or as an indented block. TimeStamp's text
 * is passed to FormatEntry, which puts it before the innermost opening tag. CommentText encodes a
 * user's text so that it cannot form tags.
 */
#include "shell/logentry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

namespace logentry {

DateTime Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r fills the caller's tm, so concurrent calls share no buffer.
    localtime_r(&secs, &tm);
    DateTime at;
    at.year = tm.tm_year + 1900;
    at.month = tm.tm_mon + 1;
    at.day = tm.tm_mday;
    at.hour = tm.tm_hour;
    at.minute = tm.tm_min;
    at.second = tm.tm_sec;
    // Only the sub-second part comes from the epoch count, e.g. 1700000000123 ms gives 123.
    at.millisecond = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return at;
}

std::string TimeStamp(const StampOptions& options, const DateTime& at) {
    if (options.suppress) return {};
    // With usDate the day comes first: 28 February 2024 at 09:05 gives "<TIME>2024/28/02
    // 09:05</TIME>".
    const int first = options.usDate ? at.day : at.month;
    const int second = options.usDate ? at.month : at.day;
    char buf[96];
    int n = std::snprintf(buf, sizeof buf, "<TIME>%d/%02d/%02d %02d:%02d", at.year, first, second,
                          at.hour, at.minute);
    if (options.milliseconds)
        n +=
            std::snprintf(buf + n, sizeof buf - size_t(n), ":%02d.%03d", at.second, at.millisecond);
    std::snprintf(buf + n, sizeof buf - size_t(n), "</TIME>");
    return buf;
}

std::string FileStamp(const DateTime& at) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d%02d%02d%02d%02d%02d", at.year, at.month, at.day, at.hour,
                  at.minute, at.second);
    return buf;
}

std::vector<std::string> SplitLevels(const std::string& type) {
    std::vector<std::string> levels;
    size_t start = 0;
    // Each pass pushes one level. After 16 the loop ends, and whatever follows the 16th slash is
    // dropped. "a//b" gives a, an empty level and b.
    while (levels.size() < kMaxLevels) {
        const size_t slash = type.find('/', start);
        levels.push_back(type.substr(start, slash == std::string::npos ? slash : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return levels;
}

std::string Trim(const std::string& text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string CommentText(const std::string& text) {
    static const char* const references[] = {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"};
    // The entry trims the text: its first character is the first above a blank.
    size_t first = 0;
    while (first < text.size() && static_cast<unsigned char>(text[first]) <= 32) ++first;
    const bool leadingQuote = first < text.size() && (text[first] == '"' || text[first] == '\'');
    size_t unpaired = std::string::npos;
    size_t quotes = 0;
    // Counting starts after a leading quote, which is encoded on its own. For the text "a" with
    // its quotes, only the closing quote is counted, so it is encoded too.
    for (size_t i = leadingQuote ? first + 1 : first; i < text.size(); ++i)
        if (text[i] == '"') {
            ++quotes;
            unpaired = i;
        }
    // An even count pairs every double quote, so none is encoded; with three, only the last
    // becomes &quot;.
    if (quotes % 2 == 0) unpaired = std::string::npos;

    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&' &&
                   std::any_of(std::begin(references), std::end(references), [&](const char* r) {
                       return text.compare(i, std::strlen(r), r) == 0;
                   })) {
            out += "&amp;";
        } else if ((leadingQuote && i == first) || i == unpaired) {
            out += c == '"' ? "&quot;" : "&apos;";
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> FormatEntry(const std::string& stamp, bool inLine, int indent,
                                     const std::string& type, const std::string& message,
                                     bool openTag, bool closeTag) {
    std::vector<std::string> lines;
    if (type.empty()) return lines;
    const std::string body = Trim(message);
    const std::string tabs =
        inLine ? std::string() : std::string(size_t(std::max(indent, 0)), '\t');
    const std::vector<std::string> levels = SplitLevels(type);
    // SplitLevels returns at least one level, so outer cannot wrap.
    const size_t outer = levels.size() - 1;
    auto open = [&](size_t i) { return tabs + "<" + levels[i] + ">"; };
    auto close = [&](size_t i) { return tabs + "</" + levels[i] + ">"; };

    // Type "A/B" in block form, indent 1, with both tags, gives: tab <A>; the stamp, tab <B>; two
    // tabs and the message; tab </B>; tab </A>.
    if (openTag)
        for (size_t i = 0; i < outer; ++i) lines.push_back(open(i));
    if (inLine) {
        lines.push_back(stamp + open(outer) + body + close(outer));
    } else {
        if (openTag) lines.push_back(stamp + open(outer));
        lines.push_back(tabs + "\t" + body);
        if (closeTag) lines.push_back(close(outer));
    }
    if (closeTag)
        for (size_t i = outer; i-- > 0;) lines.push_back(close(i));
    return lines;
}

}  // namespace logentry
