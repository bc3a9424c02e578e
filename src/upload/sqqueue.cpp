#include "upload/sqqueue.h"

#include "platform/clock.h"
#include "platform/sockets.h"

namespace sq {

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
        platform::Sleep(pauseMs);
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

void QueueIo::CloseSerial() {
    queue_->Port.Close();
    queue_->PortOpen = false;
}

}  // namespace sq
