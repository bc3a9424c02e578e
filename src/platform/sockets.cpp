/*
 * Carries out the socket calls over POSIX, keeping each thread's last failure as a Windows Sockets
 * number converted by WsaFromErrno. Fail turns errno into that number and answers false, so
 * boolean calls read "call succeeded || Fail()". SocketConnect makes the socket non-blocking only
 * for the connect, polling in short slices for the time-out and the cancel check, then puts the
 * flags back. Startup and cleanup do nothing.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform {

namespace {

// Set only on failure: a call that succeeds leaves the previous error standing.
thread_local int t_lastError = 0;

// Must run straight after the failing call, before anything else can change errno.
bool Fail() {
    t_lastError = WsaFromErrno(errno);
    return false;
}

// Splits milliseconds for timeval, e.g. 1500 gives 1 s and 500000 µs.
bool SetTimeout(int s, int option, int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return setsockopt(s, SOL_SOCKET, option, &tv, sizeof tv) == 0 || Fail();
}

}  // namespace

bool SocketsStartup() {
    return true;
}
bool SocketsCleanup() {
    return true;
}

// EBADF and ENOTSOCK share WsaNotSocket, and EAGAIN shares WsaTimedOut with ETIMEDOUT, because a
// blocking socket with a receive or send time-out reports its expiry as EAGAIN.
int WsaFromErrno(int err) {
    switch (err) {
        case EINTR:
            return 10004;
        case EBADF:
            return WsaNotSocket;  // a closed or never-made socket
        case EACCES:
            return 10013;
        case EFAULT:
            return 10014;
        case EINVAL:
            return 10022;
        case EMFILE:
            return 10024;
        case EAGAIN:
            return WsaTimedOut;  // a receive or send time-out on a blocking socket
        case EINPROGRESS:
            return 10036;
        case EALREADY:
            return 10037;
        case ENOTSOCK:
            return WsaNotSocket;
        case EDESTADDRREQ:
            return 10039;
        case EMSGSIZE:
            return 10040;
        case EPROTOTYPE:
            return 10041;
        case ENOPROTOOPT:
            return 10042;
        case EPROTONOSUPPORT:
            return 10043;
        case EOPNOTSUPP:
            return 10045;
        case EAFNOSUPPORT:
            return 10047;
        case EADDRINUSE:
            return 10048;
        case EADDRNOTAVAIL:
            return 10049;
        case ENETDOWN:
            return 10050;
        case ENETUNREACH:
            return 10051;
        case ENETRESET:
            return 10052;
        case ECONNABORTED:
            return 10053;
        case ECONNRESET:
            return WsaConnReset;
        case ENOBUFS:
            return 10055;
        case EISCONN:
            return 10056;
        case ENOTCONN:
            return 10057;
        case EPIPE:
            return 10058;  // sending after a shutdown
        case ETIMEDOUT:
            return WsaTimedOut;
        case ECONNREFUSED:
            return WsaConnRefused;
        case EHOSTDOWN:
            return 10064;
        case EHOSTUNREACH:
            return 10065;
        default:
            return err;
    }
}

int SocketLastError() {
    return t_lastError;
}
void SetSocketLastError(int wsaCode) {
    t_lastError = wsaCode;
}

int SocketCreate() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) Fail();
    return s;
}

bool SocketSetReceiveTimeout(int s, int ms) {
    return SetTimeout(s, SO_RCVTIMEO, ms);
}
bool SocketSetSendTimeout(int s, int ms) {
    return SetTimeout(s, SO_SNDTIMEO, ms);
}

bool SocketSetReuseAddress(int s) {
    int on = 1;
    return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 || Fail();
}

bool IsDottedIPv4(const std::string& ip) {
    in_addr a{};
    return inet_pton(AF_INET, ip.c_str(), &a) == 1;
}

bool SocketConnect(int s, const std::string& ip, int port, int timeoutMs,
                   const std::function<bool()>& cancelled) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    // A bad port or a non-dotted address fails before any system call, with the number
    // EADDRNOTAVAIL maps to.
    if (port < 0 || port > 65535 || inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
        t_lastError = 10049;
        return false;
    }
    int flags = fcntl(s, F_GETFL);
    // Non-blocking makes connect answer EINPROGRESS at once, so the wait below can be bounded.
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) return Fail();
    int r = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int err = r == 0 ? 0 : errno;
    if (err == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int n = 0;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
            // Ending here leaves n at 0, so a cancel is reported exactly as a time-out.
            if (left <= 0 || (cancelled && cancelled())) break;
            // Slices of at most 100 ms keep the cancel check frequent: a 250 ms time-out polls
            // 100, 100, then 50.
            n = poll(&p, 1, int(std::min<long long>(left, 100)));
            // An interrupted poll only repeats; n is reset so an interrupt at the deadline still
            // counts as a time-out.
            if (n != 0 && !(n < 0 && errno == EINTR)) break;
            n = 0;
        }
        if (n < 0) {
            err = errno;
        } else if (n == 0) {
            err = ETIMEDOUT;
        } else {
            socklen_t len = sizeof err;
            // Writable means the connect is over; SO_ERROR holds its outcome, 0 on success or e.g.
            // ECONNREFUSED.
            if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        }
    }
    // Blocking mode returns on every path after the connect, so later sends and receives wait
    // under their set time-outs.
    fcntl(s, F_SETFL, flags);
    if (err != 0) {
        t_lastError = WsaFromErrno(err);
        return false;
    }
    return true;
}

int SocketSend(int s, const char* data, size_t length) {
    // A broken connection yields EPIPE instead of a signal; fewer bytes than length may be sent.
    ssize_t n = send(s, data, length, MSG_NOSIGNAL);
    if (n < 0) Fail();
    return int(n);
}

int SocketRecv(int s, char* buffer, size_t max) {
    ssize_t n;
    // Interrupts are retried; 0 means the peer closed the connection.
    do n = recv(s, buffer, max, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) Fail();
    return int(n);
}

int SocketBytesWaiting(int s) {
    int n = 0;
    if (ioctl(s, FIONREAD, &n) != 0) {
        Fail();
        return -1;
    }
    return n;
}

int SocketWaitReadable(int s, int timeoutMs) {
    pollfd p{s, POLLIN, 0};
    int r;
    do r = poll(&p, 1, std::max(0, timeoutMs));
    while (r < 0 && errno == EINTR);
    if (r < 0) {
        Fail();
        return -1;
    }
    // POLLNVAL counts as ready to poll, but means the descriptor is not open, so it is a failure.
    if (r > 0 && (p.revents & POLLNVAL)) {
        t_lastError = WsaNotSocket;
        return -1;
    }
    return r > 0 ? 1 : 0;
}

int SocketDuplicate(int s) {
    // Kept off descriptors 0..2, as the serial port's duplicate is.
    const int d = fcntl(s, F_DUPFD_CLOEXEC, 3);
    if (d < 0) Fail();
    return d;
}

bool SocketShutdown(int s) {
    // Unlike closing one duplicate, this ends the connection for every descriptor sharing it.
    return shutdown(s, SHUT_RDWR) == 0 || Fail();
}
bool SocketClose(int s) {
    return close(s) == 0 || Fail();
}

void SocketQuickAck(int s) {
    // Only a hint: the kernel clears it again by itself, and a failure costs only time.
    int on = 1;
    (void)setsockopt(s, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

}  // namespace platform
