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

// The wait for one reply on a queue's link, without I/O: the pause before each read, the read
// attempts, and the time. What a silent display is allowed bounds every display:
// - a read that brings nothing spends an attempt and lengthens the next pause by 5 ms; the pauses
//   of one reply never add up to more than attempts x delay (extraMs, added to every pause, stays
//   inside that budget);
// - a read that only brings more of a reply still on its way spends no attempt, but its time
//   counts;
// - a read that brings anything else (noise, an old acknowledgement repeated) spends an attempt;
// - only headway (a newer acknowledgement) starts the wait afresh.
// The wait is over when the attempts are spent, or when bytes keep coming past the time a silent
// display holds the queue: the pauses' budget plus each read's own bound (readBoundMs) per
// attempt. All sums are 64-bit: any setting is safe.
class ReplyPacer {
public:
    enum Read {
        Nothing,  // the read brought no byte
        More,     // only more of a reply still on its way
        Other,    // bytes, but no headway
        Headway,  // a newer acknowledgement
    };
    ReplyPacer(int attempts, int delayMs, int extraMs = 0, int64_t readBoundMs = 0);
    // The pause before the next read.
    int64_t Next() const;
    // After a read: what it brought, the time its pause really took (a read ends its pause when
    // data arrive) and the time the read took in all.
    void After(Read read, int64_t pausedMs, int64_t tookMs);
    // False once the display is given up.
    bool Going() const { return left_ > 0 && !timeUp_; }
    // Attempts not yet spent.
    int Left() const { return left_; }
    // True once, after the read that spent the eighth attempt.
    bool TakeDelayNotice();

private:
    int attempts_;
    int64_t delay0_, delay_, extra_, readBound_;
    int left_;
    int64_t budget_;  // of the pauses
    int64_t used_ = 0;
    int64_t limit_;  // of the whole wait, while bytes keep coming
    bool timeUp_ = false;
    bool notice_ = false;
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

    // Discards waiting input, a few passes at most: what keeps arriving is left to the reply
    // waits, so a display that never stops sending cannot hold the thread here. Serial: reads
    // until one read brings nothing. Socket: pauses pauseMs, receives what waits then, until
    // nothing waits or the peer closed. False when a receive failed (SocketLastError() tells
    // why).
    bool Flush(int64_t pauseMs);
    // Sends all bytes: one byte per transmit on a serial line, one send on a socket. False when
    // the line refused a byte or the send failed or fell short.
    bool Send(const std::string& bytes);
    // One read pass into buffer (at most max bytes). Serial: one read bounded at 50 ms. Socket:
    // receives what waits until nothing does. -1 on a fault.
    int Read(char* buffer, size_t max);
    // One read of a reply after a wait of up to waitMs: it reads as soon as data arrive, so a
    // quick display is never made to wait out the delay. A serial read that found nothing in the
    // wait then waits its own bound (SerialReadBoundMs) as well; a socket the display closed is a
    // fault (10054). Bytes read, 0 for none or a stop request, -1 on a fault. *waitedMs, when
    // given, is the time the wait took (without the serial read's own bound).
    int ReadWithin(char* buffer, size_t max, int64_t waitMs, int64_t* waitedMs = nullptr);
    // What one read may take beyond its wait, on the scaled clock: a serial read's bound.
    int64_t ReadBoundMs() const;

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
