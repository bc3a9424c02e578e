// The transfer of one loaded module to the selected display's loader, on a worker thread so the
// main window stays responsive. Everything it needs is copied in before it starts; it never
// reads a widget. Its progress and result go to four atomic fields of the main window, the result
// always before the flags that say it is there, and its texts to the thread mailbox.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/serialport.h"
#include "platform/worker.h"
#include "upload/modulefile.h"

// The main window's fields the thread writes.
struct IndividualUploadFlags {
    std::atomic<bool>& TransferSucceeded;
    std::atomic<bool>& TransferActive;
    std::atomic<int>& LinePosition;
    std::atomic<bool>& ThreadRunning;
};

struct IndividualUploadInputs {
    bool IsSerial = true;
    std::string SerialNumber;
    // Serial link: a second handle on the display's open port, the thread's own (the main window
    // sends nothing on the port meanwhile).
    std::string PortName;
    std::unique_ptr<platform::SerialPort> Port;
    int Baud = 0;  // the port's speed, 0 when unknown
    // Ethernet link: a second descriptor of the display's connection, the thread's own (closed
    // when it ends), and the pool's socket number the texts name.
    std::string IPText;
    std::string PortText;
    int Socket = -1;
    int SocketNumber = -1;
    // Settings texts, as the fields held them when the upload started.
    std::string ReadAttemptsText;  // GENERAL_READ_ATTEMPTS or IP_READ_ATTEMPTS
    std::string IPReadDelayText;   // IP_READ_DELAY
    bool FastUpload = false;
    bool Debugging = false;
    bool ThreadReplies = false;
    bool LogAllIO = false;
    int EthernetSendPauseMs = 30;
    // The module; the thread keeps its own reference for the whole run.
    std::shared_ptr<const modulefile::LineBuffer> Records;
    // Where the texts go: the thread mailbox, and the I/O log (information, command and reply
    // lines, and error lines).
    std::function<void(const std::string&)> Post;
    std::function<void(char kind, const std::string&)> IoLine;  // 'i' 'c' 'r' 'e'
};

class IndividualUpload : public platform::Worker {
public:
    // Starts at once, as the main window expects.
    IndividualUpload(IndividualUploadInputs inputs, IndividualUploadFlags flags);
    ~IndividualUpload() override;

    static void SetName();
    int ReadAttempts = 32;

protected:
    void Execute() override;

private:
    void ReportMessage(const std::string& text);
    bool SendData(const std::string& frame);
    // One read, waiting at most boundMs for something to arrive: bytes into `got`; false on a
    // link fault.
    bool ReceiveData(std::string& got, int boundMs);
    void DrainSerial();
    void FlushEthernet();
    std::string SocketPrefix() const;
    void Io(char kind, const std::string& text);

    IndividualUploadInputs in_;
    IndividualUploadFlags flags_;
    int readDelayMs_ = 250;
};
