// What one queue of the sequenced upload shares between the window and its worker threads, and
// the reads and writes those threads make on the queue's own link (a serial port or a socket that
// the window opened). Flags are atomics and each thread writes its result before it drops its
// busy or done flag, so the window's tick reads a finished result. The window and a thread never
// use the link at the same time: a thread is started only after the previous one on the queue
// has dropped its flag.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/serialport.h"

namespace sq {

struct QueueShared {
    std::atomic<bool> LoaderBusy{false};
    std::atomic<bool> LoaderResult{false};
    std::atomic<bool> TransferDone{false};
    std::atomic<bool> TransferResult{false};
    std::atomic<int> LinesSent{0};
    std::atomic<int> LoaderKind{-1};

    // The queue's link. "No socket" is -1 only: 0 is a valid descriptor here.
    platform::SerialPort Port;
    std::atomic<bool> PortOpen{false};
    std::atomic<int> Socket{-1};
    std::atomic<bool> Connected{false};

    void SetSerialNumber(const std::string& serial) {
        std::lock_guard lock(mutex_);
        serial_ = serial;
    }
    std::string SerialNumber() const {
        std::lock_guard lock(mutex_);
        return serial_;
    }

private:
    mutable std::mutex mutex_;
    std::string serial_;
};

// Reads and writes of one thread on its queue's link.
class QueueIo {
public:
    QueueIo(QueueShared& queue, bool serial) : queue_(&queue), serial_(serial) {}

    bool Serial() const { return serial_; }
    // The link the window handed over is there (port open, or a socket).
    bool HasLink() const;
    int SocketNumber() const { return queue_->Socket.load(); }

    // Discards waiting input. Serial: reads until one read brings nothing. Socket: pauses
    // pauseMs, asks what waits, receives it, until nothing waits or the peer closed. False when a
    // receive failed (SocketLastError() tells why).
    bool Flush(int pauseMs);
    // Sends all bytes: one byte per transmit on a serial line, one send on a socket. False when
    // the line refused a byte or the send failed or fell short.
    bool Send(const std::string& bytes);
    // One read pass into buffer (at most max bytes). Serial: one read bounded at 50 ms. Socket:
    // receives what waits until nothing does. -1 on a fault.
    int Read(char* buffer, size_t max);

    // Closes the serial port and marks the queue's serial link closed.
    void CloseSerial();

private:
    QueueShared* queue_;
    bool serial_;
};

}  // namespace sq
