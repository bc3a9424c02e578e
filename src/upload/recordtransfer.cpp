#include "upload/recordtransfer.h"

#include <algorithm>

#include "upload/loaderprotocol.h"

namespace transfer {

namespace {

// A loader line is short; this much without a line end is not a reply at all.
constexpr size_t MaxLine = 4096;
const std::string CompleteText = "21 OK Upload complete";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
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

void RecordTransfer::Sent(bool ok) {
    if (action_ != Send) return;
    if (!ok) {
        Finish(false);
        return;
    }
    linePosition_ = index_ + 1;
    if (AwaitsReply(index_)) {
        action_ = Read;
        wait_ = linkrules::ReplyWait(plan_.readAttempts, true);
        reply_.clear();
        // Lines already read belong to earlier records; a part line waits for the rest.
        return;
    }
    StartRecord(index_ + 1);
}

void RecordTransfer::Received(const char* data, size_t count) {
    if (action_ != Read) return;
    if (count == 0) {
        const auto outcome = wait_.AfterRead("", 0, 0);
        if (wait_.TakeDelayNotice()) Post("Unexpected delay in communication (t1). Please wait. ");
        if (outcome == linkrules::ReplyWait::TimedOut) {
            Post("GetData timed-out.");
            Finish(false);
        }
        return;
    }
    pending_.append(data, count);
    reply_.append(data, count);
    TakeLines();
}

void RecordTransfer::TakeLines() {
    auto showReply = [this](const std::string& line) {
        decidingLine_ = line;
        if (!plan_.debugging) return;
        Post("** DEBUGGING ** Thread I/O Reply: " + reply_);
        PostReplyTexts();
    };
    while (action_ == Read) {
        const size_t end = pending_.find_first_of("\r\n");
        if (end == std::string::npos) {
            if (pending_.size() > MaxLine) {
                showReply(pending_);
                Finish(false);
            }
            return;
        }
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line.empty()) continue;
        const LoaderLine l = ReadLoaderLine(line);
        switch (l.kind) {
            case LoaderLine::UploadComplete:
                showReply(line);
                Post("'021 OK Upload complete' received.");
                Finish(true);
                return;
            case LoaderLine::Acknowledged:
                // Only this record's own acknowledgement moves on; after the last record only
                // the completion line does.
                if (index_ < plan_.lastIndex && l.number == index_ + 1) {
                    showReply(line);
                    StartRecord(index_ + 1);
                    return;
                }
                break;
            case LoaderLine::Short:
                break;
            case LoaderLine::Other:
                showReply(line);
                if (plan_.debugging) {
                    Post("Invalid loader reply during upload:");
                    Post(reply_);
                }
                Finish(false);
                return;
        }
    }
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
    Post("** DEBUGGING ** Information: S20 message:" + decidingLine_);
    Post("** DEBUGGING ** Information: S21 message:" +
         (n > 21 ? reply_.substr(n - std::min<size_t>(23, n)) : std::string()));
}

std::vector<std::string> RecordTransfer::TakeMessages() {
    std::vector<std::string> out;
    out.swap(messages_);
    return out;
}

}  // namespace transfer
