// The link pool: every serial port and TCP connection the main window has to a display, shared
// by user counts, and the command transaction that runs over them. Never shown.
#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "link/linkrules.h"
#include "locations/display.h"
#include "platform/serialport.h"

class QLabel;
class QPlainTextEdit;
class ConnectAttempt;
class ServerCnx;

constexpr int LinkSlotCount = 16;

struct SerialPortSlot {
    std::string PortName;  // empty when free
    std::string Baud;
    int Handle = 0;  // 0 = none
    bool Open = false;
    int Users = 0;
    platform::SerialPort Port;
};

struct SocketSlot {
    std::string IPAddress;  // empty when free
    std::string Port;
    int Users = 0;
    int Socket = -1;
    bool Connected = false;
    // The connect in progress for this slot, if any.
    std::shared_ptr<ConnectAttempt> Attempt;
};

// The shared receive state of the command transaction (user-interface thread only).
extern char ReplyBuffer[linkrules::ReplyBufferSize];
extern int ReplyLength;
extern int ReadCount;

class TFormComms : public QDialog {
    Q_OBJECT
public:
    explicit TFormComms(QWidget* parent = nullptr);
    ~TFormComms() override;

    std::array<SerialPortSlot, LinkSlotCount> SerialSlots;
    std::array<SocketSlot, LinkSlotCount> SocketSlots;
    QLabel* LabelIPaddress = nullptr;
    QLabel* LabelEthernetPort = nullptr;
    std::string ConnectIP;
    std::string ConnectPort;
    std::string SocketText;
    int ConnectingSlot = -1;

    void FormCreate();
    void FormDestroy();

    bool OpenSerial(const std::string& port, const std::string& baud);
    void CloseSerial(const std::string& port);
    bool OpenEthernet(const std::string& ip, const std::string& port);
    // Drops the Ethernet share of display `displaySlot`, or of the current display for -1.
    void CloseEthernet(int displaySlot);
    bool CheckUniqueConnection();
    void ResetSerialSlot(int i);
    void ResetSocketSlot(int i);

    // Gives up every link share display `displaySlot` holds and marks it not connected. Safe to
    // call any number of times: a share is released once.
    void ReleaseDisplayLink(int displaySlot);
    // True while display `displaySlot` holds a share of a serial port or of a TCP connection.
    bool HoldsSerialShare(int displaySlot) const;
    bool HoldsSocketShare(int displaySlot) const;
    // True when socket slot i is connected or its awaited connect has just succeeded.
    bool SlotConnected(int i) const;

    // True while display `displaySlot` holds an open link of its own kind (serial or TCP): a
    // command can be written to it.
    bool HoldsLink(int displaySlot);

    bool SendCommand(bool waitReply, QPlainTextEdit* memo, const char* command, std::string* reply);
    // True when the last SendCommand wrote its command onto the link, whatever became of the
    // reply: what a command changes on screen is kept only for one that went out.
    bool CommandWritten() const { return written_; }
    // Fails, writing nothing, when the current display holds no open link.
    bool Send(const char* command);
    bool ReadReply();
    bool FlushSerial();
    bool FlushEthernet();

    // A display whose link share a time-out keeps (-1: none): the individual upload still sends
    // its return sequence over it, then releases it itself.
    int KeepLinkOnTimeOut = -1;

private:
    display* Current();
    void CloseSerialOf(int displaySlot, const std::string& port);
    void CloseEthernetOf(int displaySlot);
    int ShareOf(const std::array<int, MaxDisplays>& shares, const display& d, int slot) const;
    SerialPortSlot* SerialOf(const display& d);
    int SocketOf(const display& d) const;
    std::string SocketPrefix() const;
    void ReapConnectThreads();
    bool LinkOpen(const display& d);
    std::string LinkName(const display& d);
    void TimeOut(display& d);
    // The serial device went away under the transaction: it ends at once, as a time-out does.
    void PortLost(display& d);
    // Gives the current display's link up (unless the link still works and an upload keeps it
    // for its return sequence), marks it disconnected and tells the user why.
    void DropDisplay(display& d, bool linkWorks, const std::string& status, const std::string& text,
                     const std::string& advice);

    // Which slot each display holds a share of (-1 none), so a release happens once.
    std::array<int, MaxDisplays> serialShare_;
    std::array<int, MaxDisplays> socketShare_;
    std::vector<std::unique_ptr<ServerCnx>> connectThreads_;
    bool written_ = false;   // the last SendCommand's command went out
    bool portLost_ = false;  // a read or write found the serial device gone
};

extern TFormComms* FormComms;
