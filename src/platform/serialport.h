// A serial line over termios: opened by name, exclusive, raw 8N1, reads bounded at 50 ms and a
// transmit of one byte per call, as the link code expects from a port.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Bound of one read when nothing arrives, in milliseconds.
constexpr int SerialReadBoundMs = 50;

// "ttyUSB0" -> "/dev/ttyUSB0"; a name holding "/" is used as it is.
std::string SerialDevicePath(const std::string& name);

class SerialPort {
public:
    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    // Opens the device for reading and writing, locked against other users. False with
    // LastError() set to the OS error number.
    bool Open(const std::string& name);
    // Raw 8N1 at the baud text ("9600"); other speeds than the standard ones are refused (EINVAL).
    bool Configure(const std::string& baud);
    // Waits at most boundMs for input and returns what has arrived (up to max bytes): 0 when
    // nothing came, -1 on a fault (a line that hung up included).
    int Read(char* buffer, size_t max, int boundMs = SerialReadBoundMs);
    // Opens a second handle on the port `other` holds (for a worker that must outlive a close of
    // the first); closing it leaves the port and its lock to `other`.
    bool Duplicate(const SerialPort& other);
    // Transmits one byte; false when the line refuses it.
    bool TransmitByte(char c);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    // The descriptor, never 0 while open (so 0 can mean "none" to callers).
    int Handle() const { return fd_ < 0 ? 0 : fd_; }
    int LastError() const { return error_; }
    // True when the last fault says the device itself is gone (unplugged, hung up, closed), not
    // that it merely refused or delayed a byte.
    bool Gone() const;

private:
    int fd_ = -1;
    int error_ = 0;
    bool ownsLock_ = true;
};

}  // namespace platform
