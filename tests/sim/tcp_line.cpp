#include "sim/tcp_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace sim {

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket connecting to port; *completed tells whether the connect finished within waitMs.
int ConnectQuickly(uint16_t port, int waitMs, bool* completed) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    *completed = false;
    if (fd < 0) return -1;
    sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        *completed = true;
        return fd;
    }
    if (errno == EINPROGRESS) {
        pollfd out{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (poll(&out, 1, waitMs) > 0 &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            *completed = true;
        }
    }
    return fd;
}

}  // namespace

TcpLine::TcpLine(TcpMode mode, uint16_t port) : port_(port) {
    if (!Enter(mode))
        throw std::runtime_error("cannot bind 127.0.0.1 port " + std::to_string(port));
    Start();
}

TcpLine::~TcpLine() {
    Stop();
    Leave();
    for (auto& connection : connections_) {
        if (connection->fd >= 0) close(connection->fd);
    }
}

bool TcpLine::Enter(TcpMode mode) {
    mode_ = mode;
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return false;
    int on = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = Loopback(port_);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(socket_);
        socket_ = -1;
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // A socket that is bound but not listening answers a connect with a reset.
    if (mode == TcpMode::Refuse) return true;
    listen(socket_, mode == TcpMode::BlackHole ? 0 : 16);
    if (mode != TcpMode::BlackHole) return true;
    // Fill the accept queue with connections of our own and never accept: the kernel then drops
    // every further SYN, so a connect waits until its own time-out. The first one must get in (a
    // loaded machine may take its time): until it has, the queue would take the program's.
    for (int i = 0; i < 16; ++i) {
        bool completed = false;
        int fd = ConnectQuickly(port_, i == 0 ? 10000 : 100, &completed);
        if (fd < 0) break;
        fillers_.push_back(fd);
        if (!completed) break;
    }
    return true;
}

void TcpLine::Leave() {
    for (int fd : fillers_) close(fd);
    fillers_.clear();
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
}

void TcpLine::SetMode(TcpMode mode) {
    RunOnThread([&] {
        if (mode == mode_) return;
        if (mode_ == TcpMode::BlackHole && mode == TcpMode::Accept && socket_ >= 0) {
            OpenBlackHole();
            return;
        }
        Leave();
        Enter(mode);
    });
}

void TcpLine::OpenBlackHole() {
    // The listener stays: without one for a moment, a connect under way would be refused. Our
    // own connections go, those the queue holds first (nothing else got in while it was full),
    // then the queue takes as many as an accepting line's.
    for (int fd : fillers_) close(fd);
    fillers_.clear();
    for (int fd; (fd = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) close(fd);
    listen(socket_, 16);
    mode_ = TcpMode::Accept;
}

TcpMode TcpLine::CurrentMode() const {
    TcpMode mode = TcpMode::Accept;
    RunOnThread([&] { mode = mode_; });
    return mode;
}

int TcpLine::AcceptedCount() const {
    int count = 0;
    RunOnThread([&] { count = accepted_; });
    return count;
}

int TcpLine::OpenCount() const {
    int count = 0;
    RunOnThread([&] {
        for (auto& connection : connections_) count += connection->fd >= 0;
    });
    return count;
}

void TcpLine::CloseConnections() {
    RunOnThread([this] {
        for (auto& connection : connections_) CloseConnection(*connection);
    });
}

void TcpLine::CollectFds(std::vector<pollfd>& fds) {
    std::erase_if(connections_, [](const auto& connection) { return connection->fd < 0; });
    if (mode_ == TcpMode::Accept && socket_ >= 0) fds.push_back({socket_, POLLIN, 0});
    for (auto& connection : connections_) fds.push_back({connection->fd, POLLIN, 0});
}

void TcpLine::Accept() {
    int fd = accept4(socket_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->id = ++accepted_;
    connection->socket = true;
    connections_.push_back(std::move(connection));
}

void TcpLine::HandleFd(const pollfd& ready) {
    if (ready.fd == socket_) {
        Accept();
        return;
    }
    for (auto& connection : connections_) {
        if (connection->fd != ready.fd) continue;
        char buffer[4096];
        ssize_t got = recv(ready.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            Feed(*connection, buffer, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            CloseConnection(*connection);
        }
        return;
    }
}

void TcpLine::CloseConnection(Connection& connection) {
    if (connection.fd < 0) return;
    close(connection.fd);
    connection.fd = -1;
    connection.pending.clear();
    connection.in.clear();
    connection.out.clear();
}

void TcpLine::InjectOnThread(const std::string& bytes) {
    for (auto& connection : connections_) WriteAll(*connection, bytes);
}

void TcpLine::ForEachConnection(const std::function<void(Connection&)>& fn) {
    for (auto& connection : connections_)
        if (connection->fd >= 0) fn(*connection);
}

}  // namespace sim
