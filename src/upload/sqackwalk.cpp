/*
 * Turns loader reply bytes into a transfer state. Feed buffers the pieces, cuts out each complete
 * CR LF line and passes it to TakeLine, which repairs a dropped leading zero, recognises the
 * completion line or an acknowledgement number, and fails on anything else. Await must be called
 * as each record goes out, so that the awaited number and the record count checked by TakeLine
 * stay current.
 */
#include "upload/sqackwalk.h"

#include <climits>

namespace sqack {

namespace {
const std::string kAck = "020 OK [";
const std::string kComplete = "021 OK Upload complete";

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

long AckNumber(const std::string& line) {
    if (!StartsWith(line, kAck)) return -1;
    long number = 0;
    for (size_t i = kAck.size(); i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        int digit = line[i] - '0';
        // Saturates instead of overflowing: the check keeps number * 10 + digit within LONG_MAX.
        // For example, "020 OK [12]" gives 1, then 12.
        number = number > (LONG_MAX - digit) / 10 ? LONG_MAX : number * 10 + digit;
    }
    return number;
}

void AckWalk::Await(long record) {
    awaited_ = record;
    records_.Sent(record);
    // This sets Waiting again even after an acknowledgement, so the walk waits for the new record.
    if (!Final()) state_ = AckState::Waiting;
}

AckState AckWalk::Feed(const char* data, size_t size) {
    if (Final()) return state_;
    const long newest = newest_;
    const size_t before = pending_.size();
    size_t lines = 0;
    records_.Read(size);
    pending_.append(data, size);
    size_t start = 0;
    for (;;) {
        size_t cr = pending_.find("\r\n", start);
        if (cr == std::string::npos) break;
        ++lines;
        // The length passed includes the CR LF, so the byte accounting covers the whole line.
        TakeLine(pending_.substr(start, cr - start), records_.Take(cr + 2 - start));
        start = cr + 2;
        if (Final()) break;
    }
    pending_.erase(0, start);
    if (!Final() && pending_.size() >= capacity_) {
        // A reply that never ends its line cannot be an acknowledgement.
        notes_.push_back({true, " Buffer overrun error."});
        failedLine_ = pending_.substr(0, 28);
        state_ = AckState::Failed;
    }
    // The comparison is against newest_ as it stood on entry, so only growth within this piece
    // counts as headway.
    if (newest_ > newest)
        brought_ = Brought::Headway;
    else if (lines == 0 && pending_.size() > before && loader::PartialTransferReply(pending_))
        brought_ = Brought::More;
    else
        brought_ = Brought::Other;
    if (Final()) pending_.clear();
    return state_;
}

void AckWalk::TakeLine(std::string line, long long out) {
    if (line.empty()) return;  // a stray line end carries nothing
    if (StartsWith(line, "20 OK [") || StartsWith(line, "21 OK Upload complete")) {
        // For example, "20 OK [3]" becomes "020 OK [3]" and is then parsed like any
        // acknowledgement.
        line.insert(line.begin(), '0');
        notes_.push_back({false, " Lost leading zero repaired."});
    }
    if (line == kComplete) {
        notes_.push_back({false, " " + line});
        state_ = AckState::Complete;
        return;
    }
    long number = AckNumber(line);
    if (number >= 0) {
        // Only a record that had gone out when the line began can be answered by it.
        if (number > out) return;
        if (number > newest_) newest_ = number;
        if (number == awaited_ && state_ == AckState::Waiting) state_ = AckState::Acknowledged;
        return;
    }
    notes_.push_back({true, " upload failed: " + line});
    failedLine_ = line;
    state_ = AckState::Failed;
}

std::vector<Note> AckWalk::TakeNotes() {
    std::vector<Note> taken;
    taken.swap(notes_);
    return taken;
}

}  // namespace sqack
