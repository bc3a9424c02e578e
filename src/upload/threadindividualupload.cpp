#include "upload/threadindividualupload.h"

#include <pthread.h>

#include <algorithm>

#include "link/linkrules.h"
#include "platform/clock.h"
#include "platform/serialport.h"
#include "platform/sockets.h"
#include "upload/loaderprotocol.h"
#include "upload/recordtransfer.h"

namespace {

// A drain or flush gives up after this much, or a serial drain after this long: a line that
// never falls silent (a loader dripping its output) is not drained.
constexpr size_t DrainLimit = size_t(1) << 20;
constexpr int64_t DrainMs = 1000;

// The time the longest line a loader sends during a transfer ("021 OK Upload complete" CR LF)
// takes to come in: one more read, or its characters at the port's speed when that is longer.
int LineTimeMs(int readDelayMs, int baud) {
    constexpr int64_t LongestLineBits = 24 * 10;
    const int64_t onLine = baud > 0 ? (LongestLineBits * 1000 + baud - 1) / baud : 0;
    return int(std::max<int64_t>(readDelayMs, onLine));
}

}  // namespace

IndividualUpload::IndividualUpload(IndividualUploadInputs inputs, IndividualUploadFlags flags)
    : in_(std::move(inputs)), flags_(flags) {
    Start();
}

IndividualUpload::~IndividualUpload() {
    Join();
}

void IndividualUpload::SetName() {
    // Linux keeps 15 characters of a thread's name and refuses a longer one.
    pthread_setname_np(pthread_self(), "IndivUpload");
}

void IndividualUpload::ReportMessage(const std::string& text) {
    if (in_.Post) in_.Post(text);
}

void IndividualUpload::Io(char kind, const std::string& text) {
    if (in_.IoLine) in_.IoLine(kind, text);
}

std::string IndividualUpload::SocketPrefix() const {
    return "Socket:" + std::to_string(in_.SocketNumber) + "/" + in_.IPText + "/" + in_.PortText;
}

void IndividualUpload::Execute() {
    SetName();
    ReadAttempts = 32;
    flags_.TransferSucceeded = false;
    flags_.TransferActive = false;
    if (auto n = linkrules::TextToNumber(in_.ReadAttemptsText))
        ReadAttempts = int(std::clamp<long long>(*n, 0, 1000000));
    readDelayMs_ = std::max(0, linkrules::TextToInt(in_.IPReadDelayText, 250));
    if (in_.IsSerial)
        DrainSerial();
    else
        FlushEthernet();

    bool succeeded = false;
    std::vector<std::string> last;
    if (!in_.Records) {
        // Nothing to send: the window still learns that the transfer has ended, and failed.
        last.push_back("Unable to access shared memory variables");
    } else {
        transfer::Plan plan;
        plan.lastIndex = in_.Records->LastLineIndex;
        plan.fast = in_.FastUpload;
        plan.blockLength = loader::BlockLength(in_.FastUpload, !in_.IsSerial, -1);
        plan.readAttempts = ReadAttempts;
        plan.debugging = in_.Debugging;
        // A serial read waits the port's read bound, a socket read the IP read delay; both pass
        // in real time (poll), so the wait's bound is kept on the real clock.
        plan.readDelayMs = in_.IsSerial ? platform::SerialReadBoundMs : readDelayMs_;
        plan.lineTimeMs = LineTimeMs(plan.readDelayMs, in_.IsSerial ? in_.Baud : 0);
        transfer::RecordTransfer t(plan);
        for (;;) {
            if (t.Next() != transfer::RecordTransfer::Finished && Terminated()) t.Cancel();
            if (t.Next() == transfer::RecordTransfer::Finished) break;
            for (const std::string& m : t.TakeMessages()) ReportMessage(m);
            if (t.Next() == transfer::RecordTransfer::Send) {
                const bool ok =
                    SendData(loader::RecordFrame(in_.SerialNumber, in_.Records->Slot(t.Record())));
                t.Sent(ok, platform::RealTickCount());
                flags_.LinePosition = t.LinePosition();
            } else {
                std::string got;
                const int64_t left = t.WaitLeftMs(platform::RealTickCount());
                const int bound =
                    int(left < 0 ? plan.readDelayMs : std::min<int64_t>(plan.readDelayMs, left));
                if (ReceiveData(got, bound))
                    t.Received(got.data(), got.size(), platform::RealTickCount());
                else
                    t.ReadFailed();
            }
        }
        succeeded = t.Succeeded();
        last = t.TakeMessages();
    }
    // Said when it happened, not after the drain: a chattering line may take the drain's
    // whole bound. A window that is closing does not wait for the mailbox's pace.
    if (!Terminated())
        for (const std::string& m : last) ReportMessage(m);
    if (in_.IsSerial)
        DrainSerial();
    else
        FlushEthernet();
    flags_.TransferSucceeded = succeeded;
    if (in_.Port) in_.Port->Close();
    if (in_.Socket >= 0) platform::SocketClose(in_.Socket);
    in_.Socket = -1;
    flags_.TransferActive = true;
    flags_.ThreadRunning = false;
}

bool IndividualUpload::SendData(const std::string& frame) {
    const std::string wire = loader::OnWire(frame);
    if (!in_.IsSerial) {
        platform::Sleep(in_.EthernetSendPauseMs);
        const int n =
            in_.Socket < 0 ? -1 : platform::SocketSend(in_.Socket, wire.data(), wire.size());
        if (n < 0) {
            const int err = in_.Socket < 0 ? platform::WsaNotSocket : platform::SocketLastError();
            ReportMessage(err == platform::WsaTimedOut
                              ? SocketPrefix() + " Send timed-out."
                              : SocketPrefix() +
                                    " Send failed, return code: " + std::to_string(err) + ".");
            return false;
        }
        if (size_t(n) != wire.size()) {
            // Half a record followed by the next one would corrupt both.
            ReportMessage(SocketPrefix() + " Send cut after " + std::to_string(n) + " of " +
                          std::to_string(wire.size()) + " bytes.");
            return false;
        }
        if (in_.ThreadReplies)
            ReportMessage(SocketPrefix() + " Sent " + std::to_string(n) + " bytes.");
    } else {
        bool ok = in_.Port != nullptr && in_.Port->IsOpen();
        for (size_t i = 0; ok && i < wire.size(); ++i) ok = in_.Port->TransmitByte(wire[i]);
        if (!ok) {
            ReportMessage("Serial Transmission Error: " + in_.PortName);
            return false;
        }
        if (in_.ThreadReplies)
            ReportMessage(in_.PortName + " Sent " + std::to_string(wire.size()) + " bytes.");
    }
    if (in_.LogAllIO) {
        Io('i', "Transmitted Data:");
        Io('c', frame);
    }
    return true;
}

bool IndividualUpload::ReceiveData(std::string& got, int boundMs) {
    char buffer[4096];
    if (in_.IsSerial) {
        const int n = in_.Port ? in_.Port->Read(buffer, sizeof buffer, boundMs) : -1;
        if (n < 0) {
            ReportMessage("Unknown ReadFile error.");
            return false;
        }
        got.assign(buffer, size_t(n));
    } else {
        // Waits up to IP_READ_DELAY (less when the reply's wait ends sooner) for the reply to
        // start, and takes at once what is there.
        auto fail = [this] {
            ReportMessage(SocketPrefix() + " Receive failed, return code: " +
                          std::to_string(platform::SocketLastError()));
            return false;
        };
        const int ready = in_.Socket < 0 ? -1 : platform::SocketWaitReadable(in_.Socket, boundMs);
        if (ready < 0) return fail();
        while (ready > 0 && got.size() < sizeof buffer * 4) {
            const int waiting = platform::SocketBytesWaiting(in_.Socket);
            if (waiting < 0) return fail();
            if (waiting == 0) {
                if (!got.empty()) break;
                // Readable with nothing to read: the display closed the connection.
                platform::SetSocketLastError(platform::WsaConnReset);
                return fail();
            }
            const int n =
                platform::SocketRecv(in_.Socket, buffer, std::min(sizeof buffer, size_t(waiting)));
            if (n <= 0) return fail();
            got.append(buffer, size_t(n));
        }
    }
    if (!got.empty() && in_.LogAllIO) {
        Io('i', "Returned Data:");
        Io('r', got);
    }
    return true;
}

void IndividualUpload::DrainSerial() {
    if (!in_.Port || !in_.Port->IsOpen()) return;
    char buffer[4096];
    size_t total = 0;
    const int64_t end = platform::RealTickCount() + DrainMs;
    for (;;) {
        const int n = in_.Port->Read(buffer, sizeof buffer);
        if (n <= 0 || (total += size_t(n)) > DrainLimit || platform::RealTickCount() >= end) break;
    }
}

void IndividualUpload::FlushEthernet() {
    if (in_.Socket < 0) return;
    char buffer[4096];
    size_t total = 0;
    for (;;) {
        const int waiting = platform::SocketBytesWaiting(in_.Socket);
        if (waiting <= 0) {
            if (waiting < 0) ReportMessage("Ethernet flush failed.");
            return;
        }
        const int n =
            platform::SocketRecv(in_.Socket, buffer, std::min(sizeof buffer, size_t(waiting)));
        if (n <= 0 || (total += size_t(n)) > DrainLimit) return;
    }
}
