// The program's side of a simulated line in the simulator's own tests: plain POSIX calls.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace simtest {

// Opens the pty slave as the program would: raw, 19200 baud, non-blocking.
inline int OpenPort(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fd;
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, B19200);
    tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

// Connects with a bound on the wait; the errno of a failure, 0 on success, ETIMEDOUT when the
// connect has not finished in waitMs.
inline int Connect(uint16_t port, int waitMs, int* fd) {
    *fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    pollfd out{*fd, POLLOUT, 0};
    if (poll(&out, 1, waitMs) == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(*fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
}

}  // namespace simtest
