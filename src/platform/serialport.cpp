#include "platform/serialport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {

namespace {

speed_t SpeedFromText(const std::string& baud, bool& ok) {
    static const struct {
        const char* text;
        speed_t speed;
    } speeds[] = {{"110", B110},     {"300", B300},     {"600", B600},       {"1200", B1200},
                  {"2400", B2400},   {"4800", B4800},   {"9600", B9600},     {"19200", B19200},
                  {"38400", B38400}, {"57600", B57600}, {"115200", B115200}, {"230400", B230400}};
    for (const auto& s : speeds)
        if (baud == s.text) {
            ok = true;
            return s.speed;
        }
    ok = false;
    return B0;
}

}  // namespace

std::string SerialDevicePath(const std::string& name) {
    return name.find('/') == std::string::npos ? "/dev/" + name : name;
}

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::Open(const std::string& name) {
    Close();
    int fd = ::open(SerialDevicePath(name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    // Keep the descriptor off 0..2 so a handle of 0 can mean "none".
    if (fd < 3) {
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        int e = errno;
        ::close(fd);
        if (moved < 0) {
            error_ = e;
            return false;
        }
        fd = moved;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error_ = errno;
        ::close(fd);
        return false;
    }
    // The lock binds only programs that ask for it; exclusive mode keeps every other opener
    // out. A device that is no terminal has no such mode.
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        error_ = errno;
        flock(fd, LOCK_UN);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    error_ = 0;
    ownsLock_ = true;
    return true;
}

bool SerialPort::Duplicate(const SerialPort& other) {
    Close();
    if (other.fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    const int fd = fcntl(other.fd_, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    fd_ = fd;
    error_ = 0;
    // The lock belongs to the open port, which both handles share: only the first releases it.
    ownsLock_ = false;
    return true;
}

bool SerialPort::Configure(const std::string& baud) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    bool known = false;
    speed_t speed = SpeedFromText(baud, known);
    if (!known) {
        error_ = EINVAL;
        return false;
    }
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) {
        error_ = errno;
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
        tcsetattr(fd_, TCSANOW, &tio) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

int SerialPort::Read(char* buffer, size_t max, int boundMs) {
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    if (max == 0) return 0;
    pollfd p{fd_, POLLIN, 0};
    int r;
    do r = poll(&p, 1, boundMs);
    while (r < 0 && errno == EINTR);
    if (r < 0) {
        error_ = errno;
        return -1;
    }
    if (r == 0) return 0;
    ssize_t n = ::read(fd_, buffer, max);
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return 0;
        error_ = errno;
        return -1;
    }
    // Readable with nothing to read after a hang-up: the line is gone (a pulled adapter, a closed
    // pty). That is a fault, not silence, or the caller would wait out all its attempts on a dead
    // device.
    if (n == 0 && (p.revents & (POLLHUP | POLLERR))) {
        error_ = EIO;
        return -1;
    }
    return int(n);
}

bool SerialPort::TransmitByte(char c) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    // A full output queue gets a second to drain before the byte counts as refused.
    for (int tries = 0; tries < 2; ++tries) {
        ssize_t n = ::write(fd_, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 1000);
    }
    error_ = errno ? errno : EIO;
    return false;
}

void SerialPort::Close() {
    if (fd_ >= 0) {
        // Exclusive mode outlives this descriptor while another one is open on the line.
        if (ownsLock_) {
            ioctl(fd_, TIOCNXCL);
            flock(fd_, LOCK_UN);
        }
        ::close(fd_);
    }
    fd_ = -1;
}

bool SerialPort::Gone() const {
    return error_ == EIO || error_ == ENXIO || error_ == ENODEV || error_ == EBADF;
}

}  // namespace platform
