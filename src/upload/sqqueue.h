// What one queue of the sequenced upload shares between the window and its worker threads, and
// the reads and writes those threads make on the queue's own link (a serial port or a socket that
// the window opened). Flags are atomics and each thread writes its result before it drops its
// busy or done flag, so the window's tick reads a finished result. The window and a thread never
// use the link at the same time: a thread is started only after the previous one on the queue
// has dropped its flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/serialport.h"
#include "platform/worker.h"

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

// The pauses between the reads of one reply. Every read that brings nothing lengthens the next
// pause by 5 ms (a slow display gets more room), but the pauses of one reply never add up to more
// than attempts x delay: a silent display holds its queue that long (plus each read's own bound),
// not the better part of an hour.
class ReplyPacer {
public:
    // extraMs is added to every pause, inside the same budget.
    ReplyPacer(int attempts, int delayMs, int extraMs = 0);
    // The pause before the next read.
    int Next() const;
    // The time a pause really took (a socket read ends its pause when data arrive).
    void Spent(int64_t ms) { budget_ -= ms; }
    void Lengthen() { delay_ += 5; }

private:
    int64_t budget_;
    int delay_;
    int extra_;
};

// Reads and writes of one thread on its queue's link. With an owner, every wait ends early once
// the owner has been asked to stop (Worker::Terminate).
class QueueIo {
public:
    QueueIo(QueueShared& queue, bool serial, const platform::Worker* owner = nullptr)
        : queue_(&queue), serial_(serial), owner_(owner) {}

    bool Serial() const { return serial_; }
    bool StopRequested() const { return owner_ && owner_->Terminated(); }
    // Pauses ms on the scaled clock; false when a stop request cut it short.
    bool Pause(int64_t ms) const;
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
    // One read of a reply after a wait of up to waitMs. Serial: pauses, then reads. Socket: reads
    // as soon as data arrive, so a quick display is never made to wait out the delay; a socket
    // the display closed is a fault (10054). Bytes read, 0 for none or a stop request, -1 on a
    // fault. *waitedMs, when given, is the time the wait took.
    int ReadWithin(char* buffer, size_t max, int waitMs, int64_t* waitedMs = nullptr);

    // Closes the serial port and marks the queue's serial link closed.
    void CloseSerial();

private:
    // Socket: waits up to ms for something to receive; 1 readable, 0 not (or a stop), -1 fault.
    int AwaitSocket(int s, int64_t ms) const;

    QueueShared* queue_;
    bool serial_;
    const platform::Worker* owner_;
};

}  // namespace sq
