/*
 * Serves a Line over a pseudo-terminal. The constructor opens it raw at 9600 baud, keeps both ends
 * and starts the line's thread, which polls the non-blocking master and feeds what it reads into
 * the line's framing. CloseConnection drops the master, the line's own slave descriptor and any
 * offered link together. After that the program's port fails, and HungUp reports it from any
 * thread through an atomic.
 */
#include "sim/serial_line.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace sim {

SerialLine::SerialLine() {
    termios raw{};
    cfmakeraw(&raw);
    cfsetspeed(&raw, B9600);
    char name[256] = {};
    int master = -1;
    if (openpty(&master, &slave_, name, &raw, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // A non-blocking master makes the loop's reads and writes return EAGAIN instead of stalling
    // the thread.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Close-on-exec on both ends keeps processes the test starts from inheriting the descriptors.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    master_.fd = master;
    slavePath_ = name;
    Start();
}

SerialLine::~SerialLine() {
    Stop();
    if (!offeredPath_.empty()) unlink(offeredPath_.c_str());
    if (master_.fd >= 0) close(master_.fd);
    if (slave_ >= 0) close(slave_);
}

bool SerialLine::OfferAs(const std::string& path) {
    if (symlink(slavePath_.c_str(), path.c_str()) != 0) return false;
    // The path is stored on the line's thread, so CloseConnection, which runs there, reads it
    // without a race.
    RunOnThread([this, path] { offeredPath_ = path; });
    return true;
}

// The slave's termios is the same terminal the program configures, so this reads the program's
// setting; a speed not in the list gives 0.
int SerialLine::ProgramBaud() const {
    termios now{};
    if (slave_ < 0 || tcgetattr(slave_, &now) != 0) return 0;
    switch (cfgetispeed(&now)) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

void SerialLine::HangUp() {
    RunOnThread([this] { CloseConnection(master_); });
}

bool SerialLine::HungUp() const {
    return hungUp_;
}

void SerialLine::CollectFds(std::vector<pollfd>& fds) {
    if (master_.fd >= 0) fds.push_back({master_.fd, POLLIN, 0});
}

void SerialLine::HandleFd(const pollfd& ready) {
    char buffer[4096];
    ssize_t got = read(ready.fd, buffer, sizeof buffer);
    if (got > 0) {
        Feed(master_, buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
        // With our own slave descriptor open this does not happen; stop watching if it does.
        CloseConnection(master_);
    }
}

void SerialLine::CloseConnection(Connection& connection) {
    // A second call, or a call once the master is closed, does nothing, so HangUp twice is
    // harmless.
    if (connection.fd < 0) return;
    // Set first: whoever sees the hang-up may ask at once, and finds the device name gone.
    hungUp_ = true;
    if (!offeredPath_.empty()) unlink(offeredPath_.c_str());
    offeredPath_.clear();
    close(connection.fd);
    connection.fd = -1;
    connection.pending.clear();
    connection.in.clear();
    connection.out.clear();
    // The port is gone for good: nothing left to keep it open for.
    if (slave_ >= 0) {
        close(slave_);
        slave_ = -1;
    }
}

void SerialLine::InjectOnThread(const std::string& bytes) {
    WriteAll(master_, bytes);
}

void SerialLine::ForEachConnection(const std::function<void(Connection&)>& fn) {
    if (master_.fd >= 0) fn(master_);
}

}  // namespace sim
