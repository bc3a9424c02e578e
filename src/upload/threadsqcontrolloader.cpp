/*
 * Runs one loader command for one sequenced-upload queue on a worker thread. Execute picks the
 * command and calls StartLoader, Stop or LoadOrBurn. Each builds frames with the loader protocol
 * helpers and passes them to SendCommand, which flushes the link, sends, and may collect one reply
 * paced by a ReplyPacer. The thread shares the queue's record with the window: Socket, Connected,
 * serial number, LoaderKind, LoaderResult and LoaderBusy. Every input must be set before Start,
 * since Execute rebuilds io_ from IsSerial.
 */
#include "upload/threadsqcontrolloader.h"

#include <pthread.h>

#include <vector>

#include "platform/clock.h"
#include "platform/sockets.h"
#include "shell/unitlog.h"
#include "upload/loaderprotocol.h"

namespace {
// Log type tags given to AddToLog; flush failures get their own tag, apart from other errors.
constexpr const char* kInfo = "CL_INFORMATION";
constexpr const char* kError = "CL_ERROR";
constexpr const char* kFlushError = "CL_FLUSH_ERROR";
}  // namespace

// io_ is first built with the serial flag set; Execute rebuilds it with the real IsSerial once the
// inputs are known.
SQcontrolLoader::SQcontrolLoader(std::shared_ptr<sq::QueueShared> queue)
    : queue_(std::move(queue)), io_(*queue_, true, this) {}

// Terminate comes first so the command's waits end; Join then holds the destructor until the
// thread has left Execute, before queue_ and io_ go.
SQcontrolLoader::~SQcontrolLoader() {
    // A command still running when its owner goes is stopped, not waited out.
    Terminate();
    Join();
}

// Must run on the worker itself, since it names pthread_self(); QueueIndex 0 gives "SQctlQ1", so a
// nine-digit number still fits the limit.
void SQcontrolLoader::SetName() const {
    // Linux takes at most 15 characters.
    pthread_setname_np(pthread_self(), ("SQctlQ" + std::to_string(QueueIndex + 1)).c_str());
}

// With no FormLog the message is dropped.
void SQcontrolLoader::Log(const std::string& type, const std::string& text) {
    if (FormLog) FormLog->AddToLog(true, 0, type, text, true, true);
}

// QueueIndex counts from 0 and the text from 1: index 2 gives "Queue: 3".
std::string SQcontrolLoader::Prefix() const {
    return "Queue: " + std::to_string(QueueIndex + 1);
}

// Socket is read when the message is built, so a message made after Disconnect shows -1.
std::string SQcontrolLoader::SocketPrefix() const {
    return Prefix() + " Socket:" + std::to_string(queue_->Socket.load()) + "/" + IPText + "/" +
           PortText;
}

void SQcontrolLoader::Execute() {
    SetName();
    // The link type is only known now, so io_ is rebuilt here on the worker thread.
    io_ = sq::QueueIo(*queue_, IsSerial, this);
    bool result = false;
    // Without a link the result stays false; only the serial case logs a reason.
    if (!io_.HasLink()) {
        if (IsSerial)
            Log(kInfo,
                Prefix() + " " + ComPortText + "/" + ComSettingsText + " COMM HANDLE INVALID. ");
    } else if (Command == "start") {
        // 'start' needs no stored serial number; it reads one from the display and stores it.
        result = StartLoader();
    } else {
        // The other commands use the serial number and loader kind that an earlier 'start' left in
        // the queue record.
        SerialNumber = queue_->SerialNumber();
        if (SerialNumber.size() != size_t(loader::SerialLength)) {
            Log(kError, Prefix() + " invalid or missing serial number.");
        } else if (queue_->LoaderKind.load() == -1) {
            Log(kInfo, Prefix() + " PCBtype invalid or missing.");
        } else if (Command == "abort") {
            std::string reply;
            result = SendCommand(loader::AbortFrame(SerialNumber), true, true, reply);
        } else if (Command == "stop" || Command == "stopA") {
            // 'stop' keeps an AbortFirst the caller already set; 'stopA' forces it on.
            if (Command == "stopA") AbortFirst = true;
            result = Stop();
        } else if (Command == "load" || Command == "burn") {
            result = LoadOrBurn();
        }
    }
    // The link is closed before the result is written and the flag dropped: once LoaderBusy
    // falls the window may open the next display's link into the same record.
    if (CloseLinkAfter &&
        (Command == "stop" || Command == "stopA" || Command == "load" || Command == "burn"))
        CloseLink();
    // 'start' and 'abort' leave the link open even with CloseLinkAfter; LoaderResult goes in
    // before LoaderBusy falls, so a reader that sees LoaderBusy false also sees the final result.
    queue_->LoaderResult = result;
    queue_->LoaderBusy = false;
}

// Identify (display-format reply), derive serial and kind, enter the loader without waiting for a
// reply, wait BootDelay, then ask the version in loader format and test it. A Pause that returns
// false ends the command.
bool SQcontrolLoader::StartLoader() {
    if (!io_.Pause(2000)) return false;
    std::string reply;
    if (!SendCommand(loader::IdentifyFrame(Address), false, true, reply)) {
        // A failure caused by a stop request is not logged as an error.
        if (!io_.StopRequested()) Log(kInfo, Prefix() + " SendCommand failed.");
        return false;
    }
    // Characters 10-21 of the reply; anything shorter is no serial number.
    std::string serial = reply.size() >= 21 ? reply.substr(9, 12) : std::string();
    // Stored even when empty, so a failed identify leaves no earlier serial number in the record.
    queue_->SetSerialNumber(serial);
    SerialNumber = serial;
    if (serial.empty()) {
        // -1 marks "no kind"; the other commands refuse to run while LoaderKind is -1.
        queue_->LoaderKind = -1;
        Log(kError, Prefix() + " invalid serial number.");
        return false;
    }
    int kind = loader::LoaderKindOfSerial(serial);
    queue_->LoaderKind = kind;
    if (kind == -1) {
        Log(kInfo, Prefix() + " PCBtype NULL.");
        return false;
    }
    // A stop that arrived during the identify exchange ends the command before the enter-loader
    // frame goes out.
    if (io_.StopRequested()) return false;
    if (!SendCommand(loader::EnterFrame(Address), false, false, reply)) return false;
    if (!io_.Pause(BootDelay)) return false;
    if (!SendCommand(loader::VersionFrame(serial), true, true, reply)) return false;
    // The loader's name is logged whenever it can be built, even when the version test then fails.
    std::string name = loader::QueueLoaderNameText(kind, reply);
    if (!name.empty()) Log(kInfo, Prefix() + name);
    if (loader::VersionRulePasses(reply)) {
        Log(kInfo, Prefix() + " Loader Mode Established.");
        return true;
    }
    Log(kInfo, Prefix() + " Loader Mode failed.");
    return false;
}

// Uses platform::Sleep, not io_.Pause, so a stop request does not shorten these waits. With
// AbortFirst there are 4 s of sleeps before the run-application frame, and a failed abort frame
// means that frame is never sent.
bool SQcontrolLoader::Stop() {
    // These frames take the display back to its application, so they go out even after a stop
    // request, with the pauses the loader needs (a few seconds at most).
    std::string reply;
    if (AbortFirst) {
        platform::Sleep(2000);
        if (!SendCommand(loader::AbortFrame(SerialNumber), true, false, reply)) return false;
        platform::Sleep(2000);
    }
    return SendCommand(loader::RunAppFrame(SerialNumber), true, false, reply);
}

bool SQcontrolLoader::LoadOrBurn() {
    bool burn = Command == "burn";
    // A burn waits 8 s and then 2 s more; a load waits only the 2 s.
    if (burn && !io_.Pause(8000)) return false;
    std::string area = loader::AreaName(ModuleCode, loader::Numbering::Queue, true);
    std::string frame =
        burn ? loader::BurnFrame(SerialNumber, area) : loader::LoadFrame(SerialNumber, area);
    if (!io_.Pause(2000)) return false;
    std::string reply;
    if (!SendCommand(frame, true, true, reply)) {
        if (io_.StopRequested()) return false;
        Log(kError, Prefix() + " Control Loader SendCommand Failed:" + reply);
        return false;
    }
    // Which replies count as accepted depends on the loader kind that 'start' found.
    int kind = queue_->LoaderKind.load();
    if (burn ? loader::BurnReplyAccepted(kind, reply) : loader::LoadReplyAccepted(kind, reply))
        return true;
    Log(kError, Prefix() + (burn ? " Burn error. Reply:" : " Expecting Hex error. Reply:") + reply);
    return false;
}

// loaderReply picks which completeness rule ends the reply; with waitReply false the call returns
// as soon as the frame is sent.
bool SQcontrolLoader::SendCommand(const std::string& frame, bool loaderReply, bool waitReply,
                                  std::string& reply) {
    // Cleared so that every failure before the first read leaves reply empty.
    reply.clear();
    // Flushing first keeps stale bytes from being taken as the start of this reply.
    if (!io_.Flush(IpReadDelay)) {
        int error = platform::SocketLastError();
        Log(kFlushError, SocketPrefix() + " Receive failed. See log.");
        if (FormLog) FormLog->LogSocketError(error);
        return false;
    }
    if (!io_.Send(loader::OnWire(frame))) {
        if (IsSerial) {
            Log(kInfo,
                Prefix() + " " + ComPortText + "/" + ComSettingsText + " TransmitCommChar failed.");
        } else {
            int error = platform::SocketLastError();
            if (error == platform::WsaTimedOut) {
                Log(kError, SocketPrefix() + " Send timed-out.");
            } else {
                Log(kError, SocketPrefix() + " Send failed. See log.");
                if (FormLog) FormLog->LogSocketError(error);
            }
        }
        return false;
    }
    if (!waitReply) return true;

    // Reads ask for at most ReplyCapacity - total bytes, so the last byte of this buffer stays
    // NUL.
    std::vector<char> buffer(ReplyCapacity + 1, '\0');
    size_t total = 0;
    // Each read waits the grown delay and 30 ms more, all inside the reply's budget. Bytes that
    // never complete a reply spend no attempt but are bounded by the time a silent display gets.
    sq::ReplyPacer pacer(ReadAttempts, ReadDelay, 30, io_.ReadBoundMs());
    for (;;) {
        // On a stop the partial bytes are handed back in reply with a false result.
        if (io_.StopRequested()) {
            reply.assign(buffer.data(), total);
            return false;
        }
        const int64_t start = platform::TickCount();
        int64_t waited = 0;
        int got =
            io_.ReadWithin(buffer.data() + total, ReplyCapacity - total, pacer.Next(), &waited);
        if (got < 0) {
            if (!IsSerial) {
                Log(kError, SocketPrefix() + " Receive failed. See log.");
                if (FormLog) FormLog->LogSocketError(platform::SocketLastError());
            } else {
                Log(kError, Prefix() + " Control Loader general read failure.");
            }
            return false;
        }
        // No bytes and a stop request: the loop goes round to the stop check above, which returns.
        if (got == 0 && io_.StopRequested()) continue;
        if (got > 0) {
            total += size_t(got);
            std::string collected(buffer.data(), total);
            // Tested against all bytes so far, so a reply split over several reads completes on
            // the read that brings its end.
            bool complete = loaderReply ? loader::LoaderReplyComplete(collected)
                                        : loader::DisplayReplyComplete(collected);
            if (complete) {
                reply = collected;
                // Replies starting "101" are not logged. For the others a trailing line end is cut
                // as two bytes: "ABC\r\n" is shown as "ABC".
                if (reply.compare(0, 3, "101") != 0) {
                    std::string shown = reply;
                    if (!shown.empty() && shown.back() == '\n')
                        shown.resize(shown.size() >= 2 ? shown.size() - 2 : 0);
                    Log(kInfo,
                        Prefix() + " Valid Reply[" + std::to_string(pacer.Left()) + "]:" + shown);
                }
                return true;
            }
            // Reads are bounded by the free space, so total reaching ReplyCapacity means the
            // buffer is full with no complete reply.
            if (total >= ReplyCapacity) {
                Log(kError, Prefix() + " Read Buffer overrun.");
                reply = collected;
                return false;
            }
        }
        // The pacer gets both the wait the read reported and the wall time of the whole pass.
        pacer.After(got > 0 ? sq::ReplyPacer::More : sq::ReplyPacer::Nothing, waited,
                    platform::TickCount() - start);
        if (pacer.TakeDelayNotice())
            Log(kInfo, "Unexpected delay in communication (t3). Please wait. ");
        // The pacer is out of attempts or time: whatever arrived is returned with the failure.
        if (!pacer.Going()) {
            Log(kError, Prefix() + " Read Attempts Exceeded.");
            reply.assign(buffer.data(), total);
            return false;
        }
    }
}

// Serial links are closed through io_; socket links through Disconnect, which also clears the
// record's Socket and Connected.
void SQcontrolLoader::CloseLink() {
    if (IsSerial) {
        io_.CloseSerial();
    } else {
        Disconnect();
    }
}

// Shuts the socket down, reads away whatever is still waiting, then closes it; a negative Socket
// means nothing to do.
void SQcontrolLoader::Disconnect() {
    int s = queue_->Socket.load();
    if (s < 0) return;
    if (platform::SocketShutdown(s)) {
        Log(kInfo, Prefix() + " Socket " + std::to_string(s) + " shutdown.");
    } else {
        int error = platform::SocketLastError();
        Log(kError, Prefix() + " Socket shutdown error. See log.");
        if (FormLog) FormLog->LogSocketError(error);
    }
    char drain[16384];
    while (platform::SocketBytesWaiting(s) > 0 &&
           platform::SocketRecv(s, drain, sizeof drain) > 0) {
    }
    if (platform::SocketClose(s)) {
        Log(kInfo, "Socket " + std::to_string(s) + " closed.");
        Log(kInfo, Prefix() + " Successfully disconnected from the Display on " + IPText + "/" +
                       PortText + ".");
    } else {
        int error = platform::SocketLastError();
        Log(kError, Prefix() + " Disconnection from Display failed (Close failure). See log.");
        if (FormLog) FormLog->LogSocketError(error);
    }
    // Cleared even after a failed close, so the record does not keep offering the descriptor.
    queue_->Socket = -1;
    queue_->Connected = false;
}
