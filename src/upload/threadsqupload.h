// One module transfer of one sequenced-upload queue, on its own thread: reads the module file
// into record records of its own, sends each record to the loader on the queue's link, reads the
// acknowledgements through the acknowledgement walk, counts LinesSent for the window's progress,
// and writes TransferResult before it raises TransferDone. Terminate() (also its destructor) ends
// the transfer within moments, between records or inside a wait, and aborts the loader.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/worker.h"
#include "upload/sqackwalk.h"
#include "upload/sqqueue.h"

class SQupLoad : public platform::Worker {
public:
    explicit SQupLoad(std::shared_ptr<sq::QueueShared> queue);
    ~SQupLoad() override;

    // Inputs, set before Start().
    int QueueIndex = 0;
    std::string SerialNumber;
    std::string FilePath;
    bool IsSerial = true;
    int ReadAttempts = 32;
    int ReadDelay = 250;
    int IpReadDelay = 250;
    bool FastLoad = false;
    int XonLim = -1;  // the serial port's receive limit; -1 unknown
    std::string IPText, PortText;

    using Slot = std::array<char, 45>;
    // The records of a module file: each slot from its ":" up to the next ":" (line end
    // included), zero-filled. False with a reason when the file cannot be read, holds a record
    // longer than a slot or one that cannot go to the loader whole, or more than maxRecords
    // records.
    static bool ReadSlots(const std::string& path, std::vector<Slot>& records, std::string& error,
                          size_t maxRecords = 65536);

protected:
    void Execute() override;

private:
    // Names the running thread "SQupQ" + the queue's number, for debuggers and ps.
    void SetName() const;
    bool Transfer();
    // Waits for the acknowledgement of record `record`; the walk's state tells the outcome.
    bool CollectAck(long record);
    void Finish(bool result);
    void Log(const std::string& type, const std::string& text);
    std::string Prefix() const;
    std::string SocketPrefix() const;

    std::shared_ptr<sq::QueueShared> queue_;
    sq::QueueIo io_;
    sqack::AckWalk walk_;
    std::vector<Slot> slots_;
};
