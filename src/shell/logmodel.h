// A log's entries: an ordered list of coloured lines that any thread may append to. The lines of
// one entry land together; a window catches up from the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

struct LogLine {
    std::string text;
    uint32_t rgb = 0;  // 0xRRGGBB
};

class LogModel {
public:
    // Appends the lines of one entry. Answers true when the reader had caught up before, so it
    // needs a wake-up; later appends before it catches up answer false.
    bool Append(std::vector<LogLine> lines);
    bool Append(LogLine line);

    // Copies at most max lines from *cursor on and advances it; once the reader is at the end,
    // the next Append asks for a wake-up again.
    std::vector<LogLine> Read(size_t* cursor, size_t max);

    size_t Size() const;
    std::vector<LogLine> Snapshot() const;
    std::vector<std::string> Texts() const;

private:
    bool MarkPending();  // under the lock

    mutable std::mutex mutex_;
    std::deque<LogLine> lines_;
    bool wakePending_ = false;
};
