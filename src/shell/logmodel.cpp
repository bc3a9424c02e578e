/*
 * Keeps every appended line in a deque behind one mutex. The wake flag makes only the first append
 * after the reader caught up report true, and Read clears it once it reaches the end.
 */
#include "shell/logmodel.h"

#include <algorithm>

bool LogModel::Append(std::vector<LogLine> lines) {
    // An empty batch neither locks nor asks for a wake-up.
    if (lines.empty()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (LogLine& line : lines) lines_.push_back(std::move(line));
    return MarkPending();
}

bool LogModel::Append(LogLine line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    return MarkPending();
}

bool LogModel::MarkPending() {
    const bool wake = !wakePending_;
    wakePending_ = true;
    return wake;
}

std::vector<LogLine> LogModel::Read(size_t* cursor, size_t max) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t from = std::min(*cursor, lines_.size());
    const size_t to = from + std::min(max, lines_.size() - from);
    std::vector<LogLine> out(lines_.begin() + ptrdiff_t(from), lines_.begin() + ptrdiff_t(to));
    *cursor = to;
    // A partial read leaves the flag set, so further appends answer false and the reader must keep
    // reading without a new wake-up.
    if (to == lines_.size()) wakePending_ = false;
    return out;
}

size_t LogModel::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

std::vector<LogLine> LogModel::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

std::vector<std::string> LogModel::Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const LogLine& line : lines_) out.push_back(line.text);
    return out;
}
