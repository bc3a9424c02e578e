// The record transfer of one module to a display's loader, as a state machine without I/O: the
// transfer thread asks what to do next (send a record, read the link, or stop), moves bytes in
// and reports what the link did; the machine decides which records await their acknowledgement,
// reads the loader's lines, and collects the texts to post.
//
//   RecordTransfer t(plan);
//   while (t.Next() != RecordTransfer::Finished) {
//       if (t.Next() == RecordTransfer::Send) t.Sent(SendRecord(t.Record()));
//       else t.Received(bytes, count);          // count 0: an empty read; ReadFailed() on a fault
//       for (auto& text : t.TakeMessages()) Post(text);
//   }
//   t.Succeeded(), t.LinePosition()
//
// Acknowledgements: the loader answers record index i (counted from 0) with "020 OK [" + (i + 1)
// + "]" (or without the leading zero) and the last record with "021 OK Upload complete". At an
// awaited record the machine reads until that record's own acknowledgement; older ones (left in
// the input by unawaited records of a fast upload) are passed over, so the sender is never more
// than one block ahead of the loader. After the last record it reads until the completion line,
// an error line or the time-out. Any other line of more than four characters fails the transfer,
// and nothing after a failure turns it into success.
//
// Lines are examined as soon as they are read, also those behind the line that moved the
// transfer on; bytes read before a record went out never acknowledge it. An acknowledgement
// newer than all before it (the loader working through the block) starts the wait afresh; a read
// that only lengthens an acknowledgement or the completion line on its way spends nothing; every
// other read that decides nothing (an empty read, a repeated old acknowledgement, noise) spends
// one of the read attempts. Besides, one wait never outlasts what the read settings allow a
// silent display, attempts x read delay, plus one line's time: a loader that drips its lines out
// cannot hold a record for longer either. Only the reply's tail that the texts show is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/linkrules.h"
#include "upload/loaderprotocol.h"

namespace transfer {

struct Plan {
    int lastIndex = -1;      // LastLineIndex: records 0 .. lastIndex are sent
    bool fast = false;       // FAST_UPLOAD
    int blockLength = 1;     // records per awaited reply in fast mode (at least 1)
    int readAttempts = 32;   // reads without news allowed per awaited reply
    bool debugging = false;  // the DEBUGGING texts
    int readDelayMs = 0;     // the wait of one empty read; 0: the wait is bounded by attempts only
    int lineTimeMs = 0;      // the time one loader line takes to come in whole
};

// One line of loader output, without its line end.
struct LoaderLine {
    enum Kind { Acknowledged, UploadComplete, Other, Short };
    Kind kind = Other;
    long long number = -1;  // the acknowledged record number (Acknowledged only)
};
// "020 OK [n]" / "20 OK [n]" with any number of digits, a line ending in "21 OK Upload complete",
// a line of four characters or fewer (Short), or anything else.
LoaderLine ReadLoaderLine(const std::string& line);

class RecordTransfer {
public:
    enum Action { Send, Read, Finished };

    explicit RecordTransfer(const Plan& plan);

    Action Next() const { return action_; }
    // The record to send (Send) or whose reply is awaited (Read).
    int Record() const { return index_; }
    bool AwaitsReply(int index) const;

    // The record went out whole (true) or the write failed or was cut (false: the transfer fails).
    // nowMs: a monotonic clock reading, for the bound of the wait that may follow.
    void Sent(bool ok, int64_t nowMs = 0);
    // What one read brought; count 0 is an empty read. nowMs: when the read ended.
    void Received(const char* data, size_t count, int64_t nowMs = 0);
    // How much longer the awaited reply may take (a read waits no longer than this); -1 when
    // only the attempts bound the wait.
    int64_t WaitLeftMs(int64_t nowMs) const;
    // The read itself failed (a socket error): the transfer fails.
    void ReadFailed();
    // The thread was told to stop: the transfer fails.
    void Cancel();

    bool Succeeded() const { return succeeded_; }
    // Records sent so far.
    int LinePosition() const { return linePosition_; }
    // Texts for the thread mailbox, in the order they arose.
    std::vector<std::string> TakeMessages();

private:
    void StartRecord(int index);
    void PostReplyTexts();
    void Finish(bool ok);
    void StartWait(int64_t nowMs);
    // attempts x read delay + one line's time; -1: no bound in time.
    int64_t WaitLimitMs() const;
    // Examines every complete line read; true when one of them was news (see above).
    bool TakeLines();
    // Takes the next `count` bytes of pending_ into the reply's tail.
    void Consume(size_t count);
    void Post(const std::string& text) { messages_.push_back(text); }

    Plan plan_;
    Action action_ = Finished;
    int index_ = 0;
    int linePosition_ = 0;
    bool succeeded_ = false;
    linkrules::ReplyWait wait_{32, true};
    int64_t waitStart_ = 0;
    std::string pending_;            // bytes read and not yet split into lines
    size_t taken_ = 0;               // of pending_, split off by the TakeLines under way
    loader::RecordsOut recordsOut_;  // which records each line read can answer
    long long newestAck_ = 0;
    std::string reply_;  // the tail of the lines taken for the current awaited record
    std::vector<std::string> messages_;
};

}  // namespace transfer
