// TCP over POSIX sockets. Errors are reported as Windows Sockets numbers (10060 time-out, 10061
// refused, 10054 reset ...), because the log's socket-error table is keyed by them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

constexpr int WsaTimedOut = 10060;
constexpr int WsaConnRefused = 10061;
constexpr int WsaConnReset = 10054;
constexpr int WsaNotSocket = 10038;

// The socket layer's start and stop (nothing to do here; they exist so the program reports them).
bool SocketsStartup();
bool SocketsCleanup();

// The Windows Sockets number for an errno value (unknown values pass through).
int WsaFromErrno(int err);
// The last socket error of this thread, as a Windows Sockets number.
int SocketLastError();
void SetSocketLastError(int wsaCode);

// An IPv4 stream socket, or -1.
int SocketCreate();
bool SocketSetReceiveTimeout(int s, int ms);
bool SocketSetSendTimeout(int s, int ms);
bool SocketSetReuseAddress(int s);
// True when ip is a dotted IPv4 address (a host name is not).
bool IsDottedIPv4(const std::string& ip);
// Connects within timeoutMs; a connect still pending then fails with 10060. `cancelled`, when
// given, is asked every 100 ms and ends the wait early (as a time-out).
bool SocketConnect(int s, const std::string& ip, int port, int timeoutMs,
                   const std::function<bool()>& cancelled = {});
// Bytes sent or received, -1 on failure (see SocketLastError). Send never raises SIGPIPE.
int SocketSend(int s, const char* data, size_t length);
int SocketRecv(int s, char* buffer, size_t max);
// Bytes waiting to be received, -1 on failure.
int SocketBytesWaiting(int s);
// Waits at most timeoutMs for something to receive (or the peer closing): 1 when there is, 0
// when the time ran out, -1 on failure.
int SocketWaitReadable(int s, int timeoutMs);
// A second descriptor of the same connection (closing it leaves the connection open), or -1.
int SocketDuplicate(int s);
bool SocketShutdown(int s);
bool SocketClose(int s);

// Acknowledges what arrives next at once instead of delaying the acknowledgement. A peer that
// writes a reply in small pieces (a serial converter passing bytes on as the line brings them)
// holds each piece until the one before is acknowledged: set before every reply read, it saves
// tens of milliseconds per reply.
void SocketQuickAck(int s);

}  // namespace platform
