// One loader command of one sequenced-upload queue, on its own thread: 'start' (into the loader),
// 'stop' / 'stopA' (back to the application), 'abort', 'load' and 'burn'. The window creates it,
// gives it its inputs by value and starts it; the thread works on the queue's link, writes
// LoaderResult (and for 'start' the serial number and loader kind) before it drops LoaderBusy.
// Terminate() (also its destructor) ends the command's waits within moments: 'start', 'load' and
// 'burn' then send nothing more and fail; 'stop', 'stopA' and 'abort' still send their frames,
// which return the display to its application, but wait for no reply.
#pragma once

#include <memory>
#include <string>

#include "platform/worker.h"
#include "upload/sqqueue.h"

class SQcontrolLoader : public platform::Worker {
public:
    explicit SQcontrolLoader(std::shared_ptr<sq::QueueShared> queue);
    ~SQcontrolLoader() override;

    // Inputs, set before Start().
    int QueueIndex = 0;
    std::string Command;
    std::string SerialNumber;
    std::string Address;  // display address, for 'start'
    bool IsSerial = true;
    bool CloseLinkAfter = false;
    bool AbortFirst = false;
    int BootDelay = 2000;   // ms after the enter-loader request
    int ReadAttempts = 16;  // per reply
    int ReadDelay = 0;      // ms, base pause between reads
    int IpReadDelay = 250;  // ms, pause of a socket flush
    int ModuleCode = 1;     // 1 Loader, 2 App, 3 Config, 4 Message, 5-8 Font 1-4
    std::string IPText, PortText, ComPortText, ComSettingsText;  // for messages

    static constexpr size_t ReplyCapacity = 16384;

protected:
    void Execute() override;
    // Closes the queue's link; a test may watch when it happens.
    virtual void CloseLink();

    std::shared_ptr<sq::QueueShared> queue_;

private:
    // Names the running thread "SQctlQ" + the queue's number, for debuggers and ps.
    void SetName() const;
    bool StartLoader();
    bool LoadOrBurn();
    bool Stop();
    // Flushes, sends frame + NUL, and when waitReply collects one reply into reply.
    bool SendCommand(const std::string& frame, bool loaderReply, bool waitReply,
                     std::string& reply);
    void Disconnect();
    void Log(const std::string& type, const std::string& text);
    std::string Prefix() const;
    std::string SocketPrefix() const;

    sq::QueueIo io_;
};
