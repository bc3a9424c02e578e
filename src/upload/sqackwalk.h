// The queue transfer's reading of the loader's record acknowledgements, without I/O: the thread
// feeds it the bytes it reads, in whatever pieces they arrive, and asks what they amount to.
//
//   sqack::AckWalk walk;
//   walk.Await(5);                        // record 5 was just sent and waits for its answer
//   walk.Feed(bytes, n);                  // every complete CR LF line is taken apart
//   walk.State()                          // Waiting, Acknowledged, Complete or Failed
//   walk.TakeNotes()                      // log texts, in order (" Lost leading zero repaired.")
//
// A line is everything up to CR LF, whatever its length; an incomplete tail is kept for the next
// piece. "020 OK [n]" acknowledges record n (older ones are passed over), "021 OK Upload
// complete" completes the transfer, any other line fails it; a loader that dropped the leading
// zero ("20 OK [n]", "21 OK Upload complete") is understood. A line whose first byte was read
// before record n was sent (awaited) does not acknowledge n. Complete and Failed are final: a
// completion line after an error line does not make the transfer a success. Bytes that never
// end a line are bounded by the walk's capacity: past it the transfer fails.
//
// Brought() tells the thread's reply wait what the last piece amounted to: a newer
// acknowledgement (the loader works through the block), only more of a reply still on its way,
// or anything else (an old acknowledgement repeated, noise).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "upload/loaderprotocol.h"

namespace sqack {

// The reply buffer of the transfer: the most bytes one unfinished line may hold.
constexpr size_t ReplyCapacity = 4352;

enum class AckState { Waiting, Acknowledged, Complete, Failed };

// What one piece fed to the walk brought.
enum class Brought {
    Headway,  // an acknowledgement newer than all before it, among the records sent
    More,     // no line ended, and the unfinished one grew towards an acknowledgement or the
              // completion line
    Other,    // anything else: an old acknowledgement, noise, a stray line end
};

struct Note {
    bool error = false;  // SU_ERROR, else SU_INFORMATION
    std::string text;    // after the "Queue: n" prefix, starting with a blank
    bool operator==(const Note&) const = default;
};

// The record number of an acknowledgement line ("020 OK [" + digits), -1 when the line is not
// one. Digits past what a long holds saturate, so a huge number matches no record.
long AckNumber(const std::string& line);

class AckWalk {
public:
    explicit AckWalk(size_t capacity = ReplyCapacity) : capacity_(capacity) {}

    // Record `record` was sent and waits for its acknowledgement. A final state stays final.
    void Await(long record);
    // Takes bytes read from the link; returns the state afterwards.
    AckState Feed(const char* data, size_t size);
    AckState Feed(const std::string& bytes) { return Feed(bytes.data(), bytes.size()); }

    AckState State() const { return state_; }
    bool Final() const { return state_ == AckState::Complete || state_ == AckState::Failed; }
    // Bytes of an unfinished line kept for the next piece.
    size_t Pending() const { return pending_.size(); }
    const std::string& PendingBytes() const { return pending_; }
    // The newest record acknowledged so far among those sent (0 when none): it grows while the
    // loader works through a block, whatever record is awaited.
    long Newest() const { return newest_; }
    // What the last Feed brought.
    Brought LastBrought() const { return brought_; }
    // The line that failed the transfer ("" when none did).
    const std::string& FailedLine() const { return failedLine_; }
    std::vector<Note> TakeNotes();

private:
    // out: the records sent when the line's first byte was read.
    void TakeLine(std::string line, long long out);

    size_t capacity_;
    long awaited_ = 0;
    long newest_ = 0;
    AckState state_ = AckState::Waiting;
    Brought brought_ = Brought::Other;
    loader::RecordsOut records_;
    std::string pending_;
    std::string failedLine_;
    std::vector<Note> notes_;
};

}  // namespace sqack
