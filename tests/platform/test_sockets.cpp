// The sockets layer against a loopback listener made here.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/sockets.h"

namespace {

// The listener binds the loopback address with port zero, so the kernel picks a free port, which
// getsockname then reads back.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The backlog lets a connection complete before accept is called.
        listen(fd, 4);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
};

// Each POSIX errno maps to a Windows Sockets number. EAGAIN maps to the time-out number 10060
// because a receive time-out on a POSIX socket fails with EAGAIN.
TEST(Sockets, ErrnoMapsToWindowsSocketsNumbers) {
    const struct {
        int err, wsa;
    } cases[] = {{ETIMEDOUT, 10060},   {EAGAIN, 10060},       {ECONNREFUSED, 10061},
                 {ECONNRESET, 10054},  {ENOTCONN, 10057},     {EBADF, 10038},
                 {EADDRINUSE, 10048},  {EHOSTUNREACH, 10065}, {EPIPE, 10058},
                 {ECONNABORTED, 10053}};
    for (const auto& c : cases) EXPECT_EQ(platform::WsaFromErrno(c.err), c.wsa) << c.err;
}

TEST(Sockets, ConnectSendReceiveAndTimeOuts) {
    Listener l;
    int s = platform::SocketCreate();
    ASSERT_GE(s, 0);
    ASSERT_TRUE(platform::SocketConnect(s, "127.0.0.1", l.port, 1000));
    int peer = accept(l.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    // All three bytes go out, including the trailing NUL, so the send follows the length it is
    // given.
    EXPECT_EQ(platform::SocketSend(s, "ab\0", 3), 3);
    char buf[8];
    EXPECT_EQ(read(peer, buf, sizeof buf), 3);

    EXPECT_EQ(platform::SocketBytesWaiting(s), 0);
    ASSERT_EQ(write(peer, "xyz", 3), 3);
    // The poll waits until the peer's bytes have arrived, so the count of waiting bytes is not
    // checked too early.
    pollfd arrived{s, POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 5000), 1);
    EXPECT_EQ(platform::SocketBytesWaiting(s), 3);
    // Two of the three bytes are read, leaving one waiting.
    EXPECT_EQ(platform::SocketRecv(s, buf, 2), 2);
    EXPECT_EQ(platform::SocketBytesWaiting(s), 1);

    // A receive time-out on an idle socket is 10060.
    EXPECT_EQ(platform::SocketRecv(s, buf, sizeof buf), 1);
    // With a 50 ms time-out and no data waiting, the receive fails with -1.
    ASSERT_TRUE(platform::SocketSetReceiveTimeout(s, 50));
    EXPECT_EQ(platform::SocketRecv(s, buf, sizeof buf), -1);
    EXPECT_EQ(platform::SocketLastError(), platform::WsaTimedOut);

    // The peer gone: shutdown, then a send neither kills the process nor succeeds for long.
    close(peer);
    EXPECT_TRUE(platform::SocketShutdown(s));
    EXPECT_EQ(platform::SocketSend(s, "x", 1), -1);
    EXPECT_TRUE(platform::SocketClose(s));
    // After the handle is closed, asking how many bytes wait gives -1 with the not-a-socket
    // number.
    EXPECT_EQ(platform::SocketBytesWaiting(s), -1);
    EXPECT_EQ(platform::SocketLastError(), platform::WsaNotSocket);
}

TEST(Sockets, RefusedAndBadAddress) {
    int port;
    {
        Listener gone;
        port = gone.port;
    }
    int s = platform::SocketCreate();
    EXPECT_FALSE(platform::SocketConnect(s, "127.0.0.1", port, 1000));
    EXPECT_EQ(platform::SocketLastError(), platform::WsaConnRefused);
    platform::SocketClose(s);
    // Only a dotted numeric address passes; a host name does not.
    EXPECT_TRUE(platform::IsDottedIPv4("10.0.0.7"));
    EXPECT_FALSE(platform::IsDottedIPv4("display.local"));
}

}  // namespace

TEST(Sockets, WaitReadableIsBoundedAndWakesOnData) {
    Listener l;
    int s = platform::SocketCreate();
    ASSERT_TRUE(platform::SocketConnect(s, "127.0.0.1", l.port, 1000));
    int peer = accept(l.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // The wait returns 0 when the 30 ms pass with no data, 1 once a byte has arrived, and -1 on a
    // closed handle.
    EXPECT_EQ(platform::SocketWaitReadable(s, 30), 0);
    ASSERT_EQ(write(peer, "k", 1), 1);
    EXPECT_EQ(platform::SocketWaitReadable(s, 5000), 1);
    close(peer);
    platform::SocketClose(s);
    EXPECT_EQ(platform::SocketWaitReadable(s, 10), -1);
}
