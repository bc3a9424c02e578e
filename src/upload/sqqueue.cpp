/*
 * Holds the reply pacing and the link I/O that a queue's worker thread uses. ReplyPacer is pure
 * arithmetic: the thread takes a pause from Next(), reads, and reports what the read brought to
 * After(), repeating while Going() holds. QueueIo reads and writes the link held in QueueShared, a
 * serial port or a socket. It splits each wait into short real-time slices so a stop request from
 * its owner is seen quickly. Waits are given on the scaled clock (TickCount) and converted with
 * TimeScale where a call runs in real time.
 */
#include "upload/sqqueue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/clock.h"
#include "platform/sockets.h"

namespace sq {

namespace {
// The longest a wait goes (in real time) without looking for a stop request.
constexpr double kStopCheckRealMs = 20;
// Reads (serial) or pauses (socket) of one flush.
constexpr int kFlushPasses = 3;

// Both non-negative.
int64_t SaturatedAdd(int64_t a, int64_t b) {
    // Saturates instead of overflowing: a = INT64_MAX - 5 and b = 10 give INT64_MAX.
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}
int64_t SaturatedProduct(int64_t a, int64_t b) {
    // b == 0 is tested first so the division cannot fault; the product is then 0.
    return b != 0 && a > INT64_MAX / b ? INT64_MAX : a * b;
}
}  // namespace

// Negative settings count as 0. For example, 32 attempts, a 250 ms delay and a 50 ms read bound
// give a pause budget of 8000 and a limit of 8000 + 32 x 50 = 9600.
ReplyPacer::ReplyPacer(int attempts, int delayMs, int extraMs, int64_t readBoundMs)
    : attempts_(std::max(attempts, 0)),
      delay0_(std::max(delayMs, 0)),
      delay_(delay0_),
      extra_(std::max(extraMs, 0)),
      readBound_(std::max<int64_t>(readBoundMs, 0)),
      left_(attempts_),
      budget_(int64_t(attempts_) * delay0_),
      limit_(SaturatedAdd(budget_, SaturatedProduct(attempts_, readBound_))) {}

int64_t ReplyPacer::Next() const {
    // Clamped to what is left of the budget: delay 250 plus extra 20 with 100 left gives 100, and
    // a spent budget gives 0.
    return std::clamp<int64_t>(delay_ + extra_, 0, std::max<int64_t>(budget_, 0));
}

void ReplyPacer::After(Read read, int64_t pausedMs, int64_t tookMs) {
    // Only the part of the pause that fits is charged, so budget_ never goes below 0.
    budget_ -= std::clamp<int64_t>(pausedMs, 0, budget_);
    used_ = SaturatedAdd(used_, std::max<int64_t>(tookMs, 0));
    switch (read) {
        case Headway:
            // The loader works through the block: a fresh wait for the next acknowledgement.
            left_ = attempts_;
            delay_ = delay0_;
            budget_ = int64_t(attempts_) * delay0_;
            // Clearing used_ and timeUp_ restarts the byte-time limit from this acknowledgement.
            used_ = 0;
            timeUp_ = false;
            return;
        case More:
            break;
        case Nothing:
        case Other:
            --left_;
            delay_ += 5;
            // Equality fires once, when left_ reaches attempts - 8; after a Headway reset it can
            // fire again.
            if (left_ == attempts_ - 8) notice_ = true;
            break;
    }
    // Silence is bounded by the attempts alone; bytes that keep coming by the time as well.
    if (read != Nothing && used_ >= limit_) timeUp_ = true;
}

bool ReplyPacer::TakeDelayNotice() {
    const bool notice = notice_;
    notice_ = false;
    return notice;
}

bool QueueIo::Pause(int64_t ms) const {
    if (!owner_) {
        platform::Sleep(ms);
        return true;
    }
    // A stop check every 20 real ms, expressed on the scaled clock: with TimeScale 0.5 a slice is
    // 40 ms. The floor of 1 keeps a large scale from giving a zero slice.
    const int64_t slice = std::max<int64_t>(1, int64_t(kStopCheckRealMs / platform::TimeScale()));
    const int64_t end = platform::TickCount() + ms;
    for (;;) {
        if (StopRequested()) return false;
        const int64_t left = end - platform::TickCount();
        if (left <= 0) return true;
        platform::Sleep(std::min(left, slice));
    }
}

int QueueIo::AwaitSocket(int s, int64_t ms) const {
    const int64_t end = platform::TickCount() + ms;
    for (;;) {
        const int64_t left = end - platform::TickCount();
        // poll() runs in real time: scale what is left of the wait.
        const double realMs =
            left <= 0 ? 0
                      : std::min(kStopCheckRealMs, std::ceil(double(left) * platform::TimeScale()));
        const int ready = platform::SocketWaitReadable(s, int(realMs));
        // A readable socket or a fault is returned at once, before the stop check.
        if (ready != 0) return ready;
        if (left <= 0 || StopRequested()) return 0;
    }
}

bool QueueIo::HasLink() const {
    return serial_ ? queue_->Port.IsOpen() : queue_->Socket.load() >= 0;
}

bool QueueIo::Flush(int64_t pauseMs) {
    char scrap[4096];
    if (serial_) {
        // The serial flush stops at the first read that brings nothing or fails, and reports
        // success either way.
        for (int pass = 0; pass < kFlushPasses && !StopRequested(); ++pass)
            if (queue_->Port.Read(scrap, sizeof scrap) <= 0) break;
        return true;
    }
    int s = queue_->Socket.load();
    if (s < 0) return true;
    for (int pass = 0; pass < kFlushPasses; ++pass) {
        // Each pass pauses first so the rest of a reply can arrive. A stop during the pause ends
        // the flush as a success.
        if (!Pause(pauseMs)) return true;
        const int waiting = platform::SocketBytesWaiting(s);
        if (waiting < 0) return false;
        if (waiting == 0) return true;
        // What waited at the look, no more: bytes arriving meanwhile belong to the next pass.
        for (int taken = 0; taken < waiting;) {
            const int got =
                platform::SocketRecv(s, scrap, std::min(sizeof scrap, size_t(waiting - taken)));
            if (got < 0) return false;
            if (got == 0) return true;
            taken += got;
        }
    }
    return true;
}

bool QueueIo::Send(const std::string& bytes) {
    if (serial_) {
        if (!queue_->Port.IsOpen()) return false;
        for (char c : bytes)
            if (!queue_->Port.TransmitByte(c)) return false;
        return true;
    }
    int s = queue_->Socket.load();
    if (s < 0) return false;
    // A send that falls short counts as a failure.
    return platform::SocketSend(s, bytes.data(), bytes.size()) == int(bytes.size());
}

int QueueIo::Read(char* buffer, size_t max) {
    if (max == 0) return 0;
    if (serial_) return queue_->Port.Read(buffer, max);
    int s = queue_->Socket.load();
    if (s < 0) return -1;
    size_t total = 0;
    while (total < max) {
        int waiting = platform::SocketBytesWaiting(s);
        if (waiting < 0) return -1;
        if (waiting == 0) break;
        // A fault after some bytes still gives -1 and drops them.
        int got = platform::SocketRecv(s, buffer + total, max - total);
        if (got < 0) return -1;
        if (got == 0) break;
        total += size_t(got);
    }
    return int(total);
}

int QueueIo::ReadWithin(char* buffer, size_t max, int64_t waitMs, int64_t* waitedMs) {
    const int64_t start = platform::TickCount();
    auto waited = [&] {
        if (waitedMs) *waitedMs = platform::TickCount() - start;
    };
    // With no room to read into, a serial link just waits out waitMs, or until a stop.
    if (serial_ && max == 0) {
        Pause(waitMs);
        waited();
        return 0;
    }
    if (serial_) {
        // Polls the port in short slices, so the reply is taken when it arrives and a stop
        // request is seen within moments.
        const int64_t end = start + std::max<int64_t>(waitMs, 0);
        for (;;) {
            if (StopRequested()) {
                waited();
                return 0;
            }
            const int64_t left = end - platform::TickCount();
            if (left <= 0) break;
            const double realMs =
                std::min(kStopCheckRealMs, std::ceil(double(left) * platform::TimeScale()));
            // Each port read waits at most 20 real ms. Bytes or a fault (nonzero) end the wait at
            // once.
            const int got = queue_->Port.Read(buffer, max, int(realMs));
            if (got != 0) {
                waited();
                return got;
            }
        }
        // waitedMs is recorded before the final Read, so it leaves out that read's own bound.
        waited();
        return Read(buffer, max);
    }
    const int s = queue_->Socket.load();
    // With no socket, the error is set for the caller's SocketLastError, and ready becomes -1
    // below.
    if (s < 0) platform::SetSocketLastError(platform::WsaNotSocket);
    if (s >= 0) platform::SocketQuickAck(s);
    const int ready = s < 0 ? -1 : AwaitSocket(s, waitMs);
    waited();
    if (ready <= 0) return ready;
    const int got = Read(buffer, max);
    if (got == 0 && max > 0) {
        // Readable with nothing to receive: the display closed the connection.
        platform::SetSocketLastError(platform::WsaConnReset);
        return -1;
    }
    return got;
}

int64_t QueueIo::ReadBoundMs() const {
    // The serial bound is on the real clock; dividing by TimeScale and rounding up puts it on the
    // scaled clock. A socket read takes only what is waiting, so its bound is 0.
    return serial_ ? int64_t(std::ceil(platform::SerialReadBoundMs / platform::TimeScale())) : 0;
}

void QueueIo::CloseSerial() {
    queue_->Port.Close();
    // PortOpen is cleared as well, so the window's side sees the serial link closed.
    queue_->PortOpen = false;
}

}  // namespace sq
