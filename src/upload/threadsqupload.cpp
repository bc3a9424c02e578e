/*
 * Runs one module transfer for a sequenced-upload queue on a worker thread. Execute waits 2 s,
 * loads the file into fixed 45-byte slots with ReadSlots and flushes the link. Transfer then sends
 * each slot as a record frame, and at the records QueueAwaitsReply picks, CollectAck feeds the
 * replies to the AckWalk until it leaves its waiting state. Every path through Execute ends in
 * Finish. Finish aborts the loader after a stop, frees the slots and flushes, then writes
 * TransferResult before TransferDone. io_ is rebuilt at the start of Execute from IsSerial.
 */
#include "upload/threadsqupload.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/sockets.h"
#include "shell/unitlog.h"
#include "upload/loaderprotocol.h"
#include "upload/modulefile.h"

namespace {
constexpr const char* kInfo = "SU_INFORMATION";
constexpr const char* kError = "SU_ERROR";
}  // namespace

SQupLoad::SQupLoad(std::shared_ptr<sq::QueueShared> queue)
    : queue_(std::move(queue)), io_(*queue_, true, this) {}

// Terminate ends the waits first; Join then keeps queue_, io_ and the slots alive until the thread
// has left Execute.
SQupLoad::~SQupLoad() {
    // A transfer still running when its owner goes is stopped, not waited out.
    Terminate();
    Join();
}

// Must run on the worker itself; QueueIndex 0 gives "SQupQ1".
void SQupLoad::SetName() const {
    // Linux takes at most 15 characters.
    pthread_setname_np(pthread_self(), ("SQupQ" + std::to_string(QueueIndex + 1)).c_str());
}

void SQupLoad::Log(const std::string& type, const std::string& text) {
    if (FormLog) FormLog->AddToLog(true, 0, type, text, true, true);
}

std::string SQupLoad::Prefix() const {
    return "Queue: " + std::to_string(QueueIndex + 1);
}

std::string SQupLoad::SocketPrefix() const {
    return "Socket:" + std::to_string(io_.SocketNumber()) + "/" + IPText + "/" + PortText;
}

// Each ':' starts a new zero-filled slot, even inside a line. Bytes are copied until the slot is
// full, and bytes after a '\n' that do not fit are ignored. A ':' with 42 characters and "\r\n"
// fills all 45 bytes; one character more puts the '\n' at byte 46 and fails.
bool SQupLoad::ReadSlots(const std::string& path, std::vector<Slot>& records, std::string& error,
                         size_t maxRecords) {
    records.clear();
    std::FILE* file = modulefile::OpenModuleFile(path);
    if (!file) {
        error = " SQupLoad Thread unable to open " + path + ".";
        return false;
    }
    char chunk[1024];
    size_t column = 0;
    bool lineEnded = false;
    bool ok = true;
    while (ok) {
        size_t got = std::fread(chunk, 1, sizeof chunk, file);
        for (size_t k = 0; k < got && ok; ++k) {
            char byte = chunk[k];
            if (byte == ':') {
                // Checked before a slot is added, so exactly maxRecords records are accepted.
                if (records.size() == maxRecords) {
                    error = " SQupLoad Thread: " + path + " holds more than " +
                            std::to_string(maxRecords) + " records.";
                    ok = false;
                    break;
                }
                records.emplace_back();
                records.back().fill('\0');
                column = 0;
                lineEnded = false;
            }
            // Bytes before the first ':' belong to no record and are skipped.
            if (records.empty()) continue;  // text before the first record
            if (column < records.back().size()) {
                records.back()[column++] = byte;
                if (byte == '\n') lineEnded = true;
            } else if (!lineEnded) {
                // Cutting the record would send the loader a corrupted one.
                error = " SQupLoad Thread: record " + std::to_string(records.size()) + " of " +
                        path + " is longer than 45 bytes.";
                ok = false;
            }
        }
        // A short read means end of file or an error; ferror below tells which.
        if (got < sizeof chunk) break;
    }
    if (ok && std::ferror(file)) {
        error = " SQupLoad Thread Caught Read inputBuffer Error.";
        ok = false;
    }
    std::fclose(file);
    if (ok) {
        // Each record's bytes go to UnsendableRecord by index; a non-empty answer names the record
        // that cannot be sent whole.
        const std::string unsendable = modulefile::UnsendableRecord(
            int(records.size()), [&records](int i) { return records[size_t(i)].data(); }, path);
        if (!unsendable.empty()) {
            error = " SQupLoad Thread: " + unsendable;
            ok = false;
        }
    }
    return ok;
}

void SQupLoad::Execute() {
    SetName();
    io_ = sq::QueueIo(*queue_, IsSerial, this);
    if (!io_.Pause(2000)) {
        Finish(false);
        return;
    }
    // An empty FilePath ends the transfer as a failure before any file is touched.
    if (FilePath.empty()) {
        Log(kError, Prefix() + " SQupLoad Thread unable to allocate memory error.");
        Finish(false);
        return;
    }
    std::string error;
    if (!ReadSlots(FilePath, slots_, error)) {
        // Open failures are logged as information and every other reading error as an error,
        // chosen by the message text.
        Log(error.find("unable to open") != std::string::npos ? kInfo : kError, Prefix() + error);
        Finish(false);
        return;
    }
    // A failed flush is logged, but the transfer still goes ahead.
    if (!io_.Flush(IpReadDelay)) {
        Log("SU_FLUSH_ERROR", SocketPrefix() + " Receive failed. See log.");
        if (FormLog) FormLog->LogSocketError(platform::SocketLastError());
    }
    bool success = Transfer();
    if (!success) Log(kError, Prefix() + " LOAD FAILURE.");
    Finish(success);
}

// Records are numbered from 1 to count. The pause before each record, and whether its
// acknowledgement is awaited, depend on that number, the count, the link type and FastLoad.
bool SQupLoad::Transfer() {
    const int count = int(slots_.size());
    const bool ethernet = !IsSerial;
    const int block = loader::BlockLength(FastLoad, ethernet, XonLim);
    for (int i = 1; i <= count; ++i) {
        std::string frame = loader::RecordFrame(SerialNumber, slots_[size_t(i - 1)].data());
        if (!io_.Pause(loader::QueuePauseBeforeMs(i, count, ethernet, FastLoad))) return false;
        bool await = loader::QueueAwaitsReply(i, count, block, FastLoad);
        // Counted before the send, so the progress count includes a record whose send then fails.
        ++queue_->LinesSent;
        if (!io_.Send(loader::OnWire(frame))) {
            if (IsSerial) {
                Log(kError, Prefix() + " TransmitCommChar failed.");
            } else {
                int code = platform::SocketLastError();
                Log(kError,
                    SocketPrefix() + (code == platform::WsaTimedOut ? " Send timed-out."
                                                                    : " Send error. See log."));
                if (code != platform::WsaTimedOut && FormLog) FormLog->LogSocketError(code);
            }
            Log(kError, Prefix() + " SendCommand failed.");
            return false;
        }
        if (!await) continue;
        if (!CollectAck(i)) {
            // The walk still waiting with no stop request means the pacer ran out.
            if (walk_.State() == sqack::AckState::Waiting && !io_.StopRequested())
                Log(kError, Prefix() + " Validate replies failed.");
            return false;
        }
        // Success comes only from a Complete walk, which can end the loop before the last record.
        if (walk_.State() == sqack::AckState::Complete) return true;
    }
    // Every record went out, yet the loader never said the upload was complete.
    return false;
}

// Await names the record to the walk; the loop reads until the walk leaves Waiting. True when it
// ends in any state but Failed.
bool SQupLoad::CollectAck(long record) {
    walk_.Await(record);
    char buffer[sqack::ReplyCapacity];
    sq::ReplyPacer pacer(ReadAttempts, ReadDelay, 0, io_.ReadBoundMs());
    while (walk_.State() == sqack::AckState::Waiting) {
        if (io_.StopRequested()) return false;
        if (!pacer.Going()) {
            Log(kError, Prefix() + " Attempts to get valid data exceeded.");
            // The bytes the walk holds without a finished acknowledgement are logged for
            // diagnosis.
            Log("SU_ERROR_BUFFER", walk_.PendingBytes());
            return false;
        }
        const int64_t start = platform::TickCount();
        int64_t waited = 0;
        const int got = io_.ReadWithin(buffer, sizeof buffer, pacer.Next(), &waited);
        if (got < 0) {
            if (IsSerial) {
                Log(kError, Prefix() + " ReadFile failed.");
            } else {
                Log(kError, SocketPrefix() + " Upload Thread Receive failed. See log.");
                if (FormLog) FormLog->LogSocketError(platform::SocketLastError());
            }
            return false;
        }
        if (got > 0) walk_.Feed(buffer, size_t(got));
        // Notes are collected after every pass, even one that brought no bytes.
        for (const sqack::Note& note : walk_.TakeNotes())
            Log(note.error ? kError : kInfo, Prefix() + note.text);
        if (walk_.State() != sqack::AckState::Waiting) break;
        // Only a newer acknowledgement earns a fresh wait; a reply still coming in costs no
        // attempt; old acknowledgements repeated, and noise, cost one each.
        sq::ReplyPacer::Read read = sq::ReplyPacer::Nothing;
        if (got > 0) {
            switch (walk_.LastBrought()) {
                case sqack::Brought::Headway:
                    read = sq::ReplyPacer::Headway;
                    break;
                case sqack::Brought::More:
                    read = sq::ReplyPacer::More;
                    break;
                case sqack::Brought::Other:
                    read = sq::ReplyPacer::Other;
                    break;
            }
        }
        // No bytes is reported as Nothing; otherwise the walk's verdict on the read picks the
        // pacer's step.
        pacer.After(read, waited, platform::TickCount() - start);
        if (pacer.TakeDelayNotice())
            Log(kInfo, "Unexpected delay in communication (t4). Please wait. ");
    }
    return walk_.State() != sqack::AckState::Failed;
}

void SQupLoad::Finish(bool result) {
    // The abort goes only after a stop on a link that exists; its send result is not checked.
    if (!result && io_.StopRequested() && io_.HasLink()) {
        // The loader has taken 'load' and expects records: free it, so that the display can go
        // back to its application.
        Log(kInfo, Prefix() + " Upload stopped on request; loader aborted.");
        io_.Send(loader::OnWire(loader::AbortFrame(SerialNumber)));
    }
    slots_.clear();
    // shrink_to_fit gives back the slots' memory as well as emptying them.
    slots_.shrink_to_fit();
    io_.Flush(IpReadDelay);
    // The result goes in before TransferDone, so a reader that sees TransferDone also sees the
    // final result.
    queue_->TransferResult = result;
    queue_->TransferDone = true;
}
