#include "upload/recordtransfer.h"

#include <algorithm>

#include "upload/loaderprotocol.h"

namespace transfer {

namespace {

// A loader line is short; this much without a line end is not a reply at all.
constexpr size_t MaxLine = 4096;
// The most of a reply the texts show: the mailbox cuts longer texts anyway.
constexpr size_t ReplyTail = 512;
const std::string CompleteText = "21 OK Upload complete";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The acknowledgement text of a reply: from six characters before its "[" on, the "[" being the
// nearest to the end among the 8th to 4th characters from the end ("20 OK [n]" + CR LF, n of one
// to five digits); empty when there is none.
std::string AcknowledgementText(const std::string& reply) {
    const size_t length = reply.size();
    for (size_t fromEnd = 5; fromEnd <= 9 && fromEnd <= length; ++fromEnd) {
        const size_t at = length - fromEnd;
        if (reply[at] == '[') return reply.substr(at >= 6 ? at - 6 : 0);
    }
    return "";
}

}  // namespace

LoaderLine ReadLoaderLine(const std::string& line) {
    LoaderLine r;
    if (EndsWith(line, CompleteText)) {
        r.kind = LoaderLine::UploadComplete;
        return r;
    }
    // "020 OK [" or "20 OK [", the number, "]" (the line may carry a few bytes of noise before).
    const size_t open = line.rfind('[');
    if (open != std::string::npos && open >= 6 && line.compare(open - 6, 6, "20 OK ") == 0 &&
        line.size() >= open + 3 && line.back() == ']') {
        const std::string digits = line.substr(open + 1, line.size() - open - 2);
        if (digits.size() <= 9 && std::all_of(digits.begin(), digits.end(),
                                              [](char c) { return c >= '0' && c <= '9'; })) {
            r.kind = LoaderLine::Acknowledged;
            r.number = std::stoll(digits);
            return r;
        }
    }
    // With its CR LF, a reply of six characters or fewer carries no verdict.
    r.kind = line.size() <= 4 ? LoaderLine::Short : LoaderLine::Other;
    return r;
}

RecordTransfer::RecordTransfer(const Plan& plan) : plan_(plan) {
    plan_.blockLength = std::max(1, plan_.blockLength);
    if (plan_.debugging) {
        Post("** DEBUGGING **  HEXlineCount: " + std::to_string(plan_.lastIndex));
        Post("** DEBUGGING **  ignoreLineCount: " + std::to_string(plan_.blockLength));
    }
    if (plan_.lastIndex < 0)
        Finish(false);
    else
        StartRecord(0);
}

bool RecordTransfer::AwaitsReply(int index) const {
    return loader::MainAwaitsReply(index, plan_.lastIndex, plan_.blockLength, plan_.fast);
}

void RecordTransfer::StartRecord(int index) {
    index_ = index;
    action_ = Send;
    if (plan_.debugging && AwaitsReply(index)) Post("** DEBUGGING ** SendCommand reply wanted.");
}

void RecordTransfer::Sent(bool ok, int64_t nowMs) {
    if (action_ != Send) return;
    if (!ok) {
        Finish(false);
        return;
    }
    linePosition_ = index_ + 1;
    recordsOut_.Sent(linePosition_);
    if (AwaitsReply(index_)) {
        action_ = Read;
        StartWait(nowMs);
        reply_.clear();
        return;
    }
    StartRecord(index_ + 1);
}

void RecordTransfer::StartWait(int64_t nowMs) {
    wait_ = linkrules::ReplyWait(plan_.readAttempts, true);
    waitStart_ = nowMs;
}

int64_t RecordTransfer::WaitLimitMs() const {
    if (plan_.readDelayMs <= 0) return -1;
    return int64_t(std::max(plan_.readAttempts, 0)) * plan_.readDelayMs +
           std::max(plan_.lineTimeMs, 0);
}

int64_t RecordTransfer::WaitLeftMs(int64_t nowMs) const {
    const int64_t limit = WaitLimitMs();
    if (limit < 0) return -1;
    return std::max<int64_t>(0, waitStart_ + limit - nowMs);
}

void RecordTransfer::Received(const char* data, size_t count, int64_t nowMs) {
    if (action_ != Read) return;
    const size_t tail = pending_.size();
    recordsOut_.Read(count);
    pending_.append(data, count);
    if (TakeLines()) {
        // Decided, or the loader moved on to a newer record: a new wait begins.
        if (action_ == Read) StartWait(nowMs);
        return;
    }
    if (action_ != Read) return;
    bool timedOut = false;
    // More of an acknowledgement or of the completion line, arriving a few bytes at a time,
    // spends no attempt; anything else that decides nothing does.
    if (pending_.size() <= tail || !loader::PartialTransferReply(pending_)) {
        timedOut = wait_.AfterRead("", 0, 0) == linkrules::ReplyWait::TimedOut;
        if (wait_.TakeDelayNotice()) Post("Unexpected delay in communication (t1). Please wait. ");
    }
    // Whatever the reads brought, the wait stays within the read settings.
    if (WaitLeftMs(nowMs) == 0) timedOut = true;
    if (timedOut) {
        Post("GetData timed-out.");
        Finish(false);
    }
}

void RecordTransfer::Consume(size_t count) {
    // Only the tail is kept: the front of a long run of lines is never shown.
    const size_t keep = std::min(count, ReplyTail);
    reply_.append(pending_, taken_ + count - keep, keep);
    if (reply_.size() > ReplyTail) reply_.erase(0, reply_.size() - ReplyTail);
    taken_ += count;
}

bool RecordTransfer::TakeLines() {
    auto showReply = [this] {
        if (!plan_.debugging) return;
        Post("** DEBUGGING ** Thread I/O Reply: " + reply_);
        PostReplyTexts();
    };
    bool news = false;
    taken_ = 0;
    // Lines behind the one that moved the transfer on are examined at once: a completion or
    // error line among them must not wait for a later read.
    while (action_ != Finished) {
        const size_t end = pending_.find_first_of("\r\n", taken_);
        if (end == std::string::npos) {
            if (pending_.size() - taken_ > MaxLine) {
                Consume(pending_.size() - taken_);
                showReply();
                Finish(false);
            }
            break;
        }
        const std::string line = pending_.substr(taken_, end - taken_);
        // CR LF is one line end.
        const size_t length = end - taken_ + (pending_.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // Records sent when the line's first byte was read: only those can it answer.
        const long long sent = recordsOut_.Take(length);
        Consume(length);
        if (line.empty()) continue;
        const LoaderLine l = ReadLoaderLine(line);
        switch (l.kind) {
            case LoaderLine::UploadComplete:
                showReply();
                Post("'021 OK Upload complete' received.");
                Finish(true);
                news = true;
                break;
            case LoaderLine::Acknowledged: {
                if (l.number > newestAck_ && l.number <= sent) {
                    newestAck_ = l.number;
                    news = true;
                }
                // Only the awaited record's own acknowledgement moves on; after the last
                // record only the completion line does.
                if (action_ == Read && index_ < plan_.lastIndex && l.number == index_ + 1 &&
                    l.number <= sent) {
                    showReply();
                    StartRecord(index_ + 1);
                }
                break;
            }
            case LoaderLine::Short:
                break;
            case LoaderLine::Other:
                showReply();
                if (plan_.debugging) {
                    Post("Invalid loader reply during upload:");
                    Post(reply_);
                }
                Finish(false);
                news = true;
                break;
        }
    }
    pending_.erase(0, taken_);
    taken_ = 0;
    return news;
}

void RecordTransfer::ReadFailed() {
    if (action_ == Read) Finish(false);
}

void RecordTransfer::Cancel() {
    if (action_ != Finished) Finish(false);
}

void RecordTransfer::Finish(bool ok) {
    succeeded_ = ok;
    action_ = Finished;
    if (ok) {
        Post("Hex transfer successful.");
        return;
    }
    Post("Hex transfer unsuccessful.");
    if (plan_.debugging) PostReplyTexts();
}

void RecordTransfer::PostReplyTexts() {
    // The end text is the reply's last 23 characters once it is longer than 21.
    const size_t n = reply_.size();
    Post("** DEBUGGING ** Information: S20 message:" + AcknowledgementText(reply_));
    Post("** DEBUGGING ** Information: S21 message:" +
         (n > 21 ? reply_.substr(n - std::min<size_t>(23, n)) : std::string()));
}

std::vector<std::string> RecordTransfer::TakeMessages() {
    std::vector<std::string> out;
    out.swap(messages_);
    return out;
}

}  // namespace transfer
