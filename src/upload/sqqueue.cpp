#include "upload/sqqueue.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/sockets.h"

namespace sq {

namespace {
// The longest a wait goes (in real time) without looking for a stop request.
constexpr double kStopCheckRealMs = 20;
}  // namespace

ReplyPacer::ReplyPacer(int attempts, int delayMs, int extraMs)
    : budget_(int64_t(std::max(attempts, 0)) * std::max(delayMs, 0)),
      delay_(std::max(delayMs, 0)),
      extra_(std::max(extraMs, 0)) {}

int ReplyPacer::Next() const {
    return int(std::clamp<int64_t>(delay_ + extra_, 0, std::max<int64_t>(budget_, 0)));
}

bool QueueIo::Pause(int64_t ms) const {
    if (!owner_) {
        platform::Sleep(ms);
        return true;
    }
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
        if (ready != 0) return ready;
        if (left <= 0 || StopRequested()) return 0;
    }
}

bool QueueIo::HasLink() const {
    return serial_ ? queue_->Port.IsOpen() : queue_->Socket.load() >= 0;
}

bool QueueIo::Flush(int pauseMs) {
    char scrap[1024];
    if (serial_) {
        while (queue_->Port.Read(scrap, sizeof scrap) > 0) {
        }
        return true;
    }
    int s = queue_->Socket.load();
    if (s < 0) return true;
    for (;;) {
        if (!Pause(pauseMs)) return true;
        int waiting = platform::SocketBytesWaiting(s);
        if (waiting < 0) return false;
        if (waiting == 0) return true;
        int got = platform::SocketRecv(s, scrap, sizeof scrap);
        if (got < 0) return false;
        if (got == 0) return true;
    }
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
        int got = platform::SocketRecv(s, buffer + total, max - total);
        if (got < 0) return -1;
        if (got == 0) break;
        total += size_t(got);
    }
    return int(total);
}

int QueueIo::ReadWithin(char* buffer, size_t max, int waitMs, int64_t* waitedMs) {
    const int64_t start = platform::TickCount();
    auto waited = [&] {
        if (waitedMs) *waitedMs = platform::TickCount() - start;
    };
    if (serial_) {
        const bool paused = Pause(waitMs);
        waited();
        return paused ? Read(buffer, max) : 0;
    }
    const int s = queue_->Socket.load();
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

void QueueIo::CloseSerial() {
    queue_->Port.Close();
    queue_->PortOpen = false;
}

}  // namespace sq
